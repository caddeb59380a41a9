#pragma once
// A lock kept together with the object it guards; LockedAccess is the only
// way in. The lock is not recursive: never take it again while a
// LockedAccess of the same object is alive.

#include <mutex>

template <typename T> class LockedAccess {
public:
    LockedAccess(std::mutex& lock, T* object) : m_lock(lock), m_object(object) { }
    LockedAccess(const LockedAccess&) = delete;
    LockedAccess& operator=(const LockedAccess&) = delete;
    LockedAccess(LockedAccess&&) = default;

    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }

private:
    std::unique_lock<std::mutex> m_lock;
    T* m_object;
};

template <typename T> class Guarded {
public:
    template <typename... Args> explicit Guarded(Args&&... args) : m_object(std::forward<Args>(args)...) { }
    LockedAccess<T> Lock() { return LockedAccess<T>(m_lock, &m_object); }
    LockedAccess<const T> Lock() const { return LockedAccess<const T>(m_lock, &m_object); }

private:
    mutable std::mutex m_lock;
    T m_object;
};
