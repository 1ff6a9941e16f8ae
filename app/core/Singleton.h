// Singleton<T>: the base of every plain manager object. Instance() makes the one T with its
// parameterless constructor on first use; the lock only guards that first creation.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

template <typename T>
class Singleton {
public:
    static T& Instance() {
        if (T* p = mInstancePtr.load(std::memory_order_acquire)) return *p;
        std::lock_guard<std::mutex> lock(mLockobj);
        if (!mInstance) {
            mInstance.reset(new T());
            mInstancePtr.store(mInstance.get(), std::memory_order_release);
        }
        return *mInstance;
    }

    static bool HasInstance() { return mInstancePtr.load(std::memory_order_acquire) != nullptr; }

    // Drops the instance so the next Instance() starts fresh (tests, app tear-down). Callers
    // must not hold references across it.
    static void DestroyInstance() {
        std::lock_guard<std::mutex> lock(mLockobj);
        mInstancePtr.store(nullptr, std::memory_order_release);
        mInstance.reset();
    }

protected:
    Singleton() = default;
    ~Singleton() = default;
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    static inline std::unique_ptr<T> mInstance;
    static inline std::atomic<T*> mInstancePtr{nullptr};
    static inline std::mutex mLockobj;
};
