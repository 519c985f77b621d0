#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "WindowsKeyboard.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
bool down(int key)
{
    // The high bit means down now; the low bit is ignored.
    return GetAsyncKeyState(key) & 0x8000;
}

bool oursInFront()
{
    DWORD process = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &process);
    return process == GetCurrentProcessId();
}

// Written by the hook's thread, read by any.
std::atomic<bool> sControl{false}; // held, as the hook saw the keys go by
std::atomic<bool> sInterruptPressed{false};

LRESULT CALLBACK keyGoesBy(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION)
    {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        const bool pressed = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        switch (key->vkCode)
        {
        case VK_CONTROL:
        case VK_LCONTROL:
        case VK_RCONTROL:
            sControl = pressed;
            break;
        case 'C':
            if (pressed && sControl && oursInFront())
                sInterruptPressed = true;
            break;
        default:
            break;
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

// The hook's thread. A low-level hook is called on the thread that set it,
// from that thread's message loop, so the thread does nothing but wait for
// messages; Windows drops a hook that keeps the keyboard waiting, so the
// thread must never be busy. Ended at exit by WM_QUIT.
class KeyWatcher
{
public:
    KeyWatcher()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mThread = std::thread([this] { run(); });
        mStarted.wait(lock, [this] { return mThreadId != 0; });
    }
    ~KeyWatcher()
    {
        PostThreadMessageW(mThreadId, WM_QUIT, 0, 0);
        mThread.join();
    }
    KeyWatcher(const KeyWatcher&) = delete;
    KeyWatcher& operator=(const KeyWatcher&) = delete;

private:
    void run()
    {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue, for WM_QUIT
        HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyGoesBy, GetModuleHandleW(nullptr), 0);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mThreadId = GetCurrentThreadId();
        }
        mStarted.notify_one();
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        if (hook)
            UnhookWindowsHookEx(hook);
    }

    std::mutex mMutex;
    std::condition_variable mStarted;
    DWORD mThreadId = 0; // guarded by mMutex until started
    std::thread mThread;
};

void watchKeys()
{
    static KeyWatcher watcher;
}
} // namespace

bool escapeHeldForThisProcess()
{
    return down(VK_ESCAPE) && oursInFront();
}

bool interruptHeldForThisProcess()
{
    return down(VK_CONTROL) && down('C') && oursInFront();
}

bool interruptPressedForThisProcess()
{
    watchKeys();
    return sInterruptPressed.exchange(false);
}
