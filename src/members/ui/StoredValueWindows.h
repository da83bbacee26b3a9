#pragma once

// Hangs the windows of top-ups, stored-value payment and points exchange on the
// main window and the checkout: "充值", "充值记录查询", "积分兑换", and the
// checkout's "储值卡". Called by RegisterMemberWindows.
void RegisterStoredValueWindows();
