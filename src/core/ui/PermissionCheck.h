#pragma once

// The check every path to a guarded action makes (tool button, key, pop-up menu,
// double-click), so that a hidden button is not reached another way: true when
// the logged-in user holds the right; otherwise the user is told so
// ("您没有相应的权限,…") and the caller does nothing.
bool RequirePermission(int code);
