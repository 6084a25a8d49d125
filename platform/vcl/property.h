// Property<T>: a VCL property as a value member. Reading gives the value;
// assigning runs the owner's setter, which mirrors the value into Qt. Set<E>:
// the VCL set type (TFontStyles, TShiftState...).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>

namespace vcl {

template <class T>
class Property {
public:
    Property() = default;
    explicit Property(T initial) : m_Value(std::move(initial)) {}
    Property(const Property&) = delete;

    // The owner's setter; it decides whether and how to store (Raw()).
    void Bind(std::function<void(const T&)> setter) { m_Setter = std::move(setter); }

    Property& operator=(const T& value) {
        if (m_Setter)
            m_Setter(value);
        else
            m_Value = value;
        return *this;
    }
    Property& operator=(const Property& other) { return *this = other.m_Value; }
    template <class U>
    Property& operator+=(const U& u) { return *this = T(m_Value + u); }
    template <class U>
    Property& operator-=(const U& u) { return *this = T(m_Value - u); }

    operator const T&() const { return m_Value; }
    const T& operator()() const { return m_Value; }
    // Parent->Name reaches the parent itself; Caption->empty() the string.
    auto operator->() const {
        if constexpr (std::is_pointer_v<T>)
            return m_Value;
        else
            return &m_Value;
    }

    // For setters and for Qt-side changes that must not loop back.
    T& Raw() { return m_Value; }

private:
    T m_Value{};
    std::function<void(const T&)> m_Setter;
};

// Strings need their own operators: the standard ones are templates, which
// don't look through the conversion.
using StringProperty = Property<std::u16string>;
inline bool operator==(const StringProperty& a, const std::u16string& b) { return a() == b; }
inline bool operator==(const StringProperty& a, const char16_t* b) { return a() == b; }
inline bool operator==(const StringProperty& a, const StringProperty& b) { return a() == b(); }
inline std::u16string operator+(const StringProperty& a, const std::u16string& b) { return a() + b; }
inline std::u16string operator+(const StringProperty& a, const char16_t* b) { return a() + b; }
inline std::u16string operator+(const std::u16string& a, const StringProperty& b) { return a + b(); }
inline std::u16string operator+(const char16_t* a, const StringProperty& b) { return a + b(); }

// A read-only value computed when read (Screen->Width).
template <class T>
class Getter {
public:
    explicit Getter(std::function<T()> get) : m_Get(std::move(get)) {}
    Getter(const Getter&) = delete;
    operator T() const { return m_Get(); }
    T operator()() const { return m_Get(); }

private:
    std::function<T()> m_Get;
};

template <class E>
class Set {
public:
    Set() = default;
    Set(std::initializer_list<E> items) {
        for (E e : items) *this << e;
    }
    Set& operator<<(E e) {
        m_Bits |= Bit(e);
        return *this;
    }
    Set& operator>>(E e) {
        m_Bits &= ~Bit(e);
        return *this;
    }
    bool Contains(E e) const { return (m_Bits & Bit(e)) != 0; }
    bool Empty() const { return m_Bits == 0; }
    void Clear() { m_Bits = 0; }
    Set operator+(const Set& o) const { return FromBits(m_Bits | o.m_Bits); }
    Set operator*(const Set& o) const { return FromBits(m_Bits & o.m_Bits); }
    Set operator-(const Set& o) const { return FromBits(m_Bits & ~o.m_Bits); }
    bool operator==(const Set& o) const { return m_Bits == o.m_Bits; }
    std::uint64_t Bits() const { return m_Bits; }
    static Set FromBits(std::uint64_t bits) {
        Set s;
        s.m_Bits = bits;
        return s;
    }

private:
    static std::uint64_t Bit(E e) { return std::uint64_t(1) << static_cast<int>(e); }
    std::uint64_t m_Bits = 0;
};

}  // namespace vcl
