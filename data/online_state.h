#pragma once
// g_online: the program works with the server. It starts true; the login
// dialog's work-offline box, the command-line switch F and the connect /
// disconnect command change it. The data manager's reconnect watchdog runs
// only while it is set. Read and written from any thread.
#include <atomic>

extern std::atomic<bool> g_online;
