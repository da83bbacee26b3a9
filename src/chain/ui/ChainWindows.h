#pragma once

// Hangs the chain-store commands on the main window: "测试连接", "重新上传", the
// upload-state window of the status panel, the upload's start with the main window
// and its rest around a backup.
void RegisterChainWindows();
