#pragma once

#include <memory>

// A value that copies share until one of them changes it: a record copied into lists of thousands of
// entries then costs one reference count for it rather than one per string and list it holds.
template <typename T> class Shared {
public:
    Shared() = default;
    Shared(T value)
        : m_value(std::make_shared<T>(std::move(value))) {}

    const T& get() const { return m_value ? *m_value : empty(); }
    operator const T&() const { return get(); }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }
    // Whether both are copies of one value, untouched since: then they are equal in every part.
    bool sharesValueWith(const Shared& other) const { return m_value == other.m_value; }
    // For changing the value in place; other copies keep theirs.
    T& edit() {
        if (!m_value)
            m_value = std::make_shared<T>();
        else if (m_value.use_count() > 1)
            m_value = std::make_shared<T>(*m_value);
        return *m_value;
    }

    friend bool operator==(const Shared& a, const Shared& b) {
        return a.m_value == b.m_value || a.get() == b.get();
    }
    friend bool operator==(const Shared& a, const T& b) { return a.get() == b; }

private:
    static const T& empty() {
        static const T value{};
        return value;
    }

    std::shared_ptr<T> m_value;
};
