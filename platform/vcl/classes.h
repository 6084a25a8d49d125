// The component model: TObject, TPersistent, TComponent with names, owners,
// free notification; TStrings; the exception classes; geometry records.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/vcl/property.h"
#include "platform/win/types.h"

using NativeInt = std::intptr_t;

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint&) const = default;
};
struct TSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const TSize&) const = default;
};
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(const TPoint& p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
    bool operator==(const TRect&) const = default;
};
inline TPoint Point(int x, int y) { return {x, y}; }
inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }
inline TRect Bounds(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

// The class library's exception root; the system catches it at event boundaries.
class Exception : public std::exception {
public:
    explicit Exception(std::u16string message);
    const std::u16string& Message() const { return m_Message; }
    const char* what() const noexcept override { return m_Utf8.c_str(); }
    virtual std::u16string ClassName() const { return u"Exception"; }

private:
    std::u16string m_Message;
    std::string m_Utf8;
};
#define VCL_EXCEPTION(Name, Base)                                        \
    class Name : public Base {                                           \
    public:                                                              \
        using Base::Base;                                                \
        std::u16string ClassName() const override { return u"" #Name; } \
    };
VCL_EXCEPTION(EComponentError, Exception)
VCL_EXCEPTION(EListError, Exception)
VCL_EXCEPTION(EStringListError, EListError)
VCL_EXCEPTION(EInvalidOperation, Exception)
VCL_EXCEPTION(EConvertError, Exception)
VCL_EXCEPTION(EOutOfResources, Exception)
VCL_EXCEPTION(EInvalidGraphic, Exception)
VCL_EXCEPTION(EInvalidGraphicOperation, Exception)
VCL_EXCEPTION(EStreamError, Exception)
VCL_EXCEPTION(EFOpenError, EStreamError)
VCL_EXCEPTION(EReadError, EStreamError)
VCL_EXCEPTION(EPNGError, EInvalidGraphic)
VCL_EXCEPTION(EMenuError, Exception)
VCL_EXCEPTION(EResNotFound, Exception)

class TObject {
public:
    virtual ~TObject() = default;
    // The class's own name, as the class library reports it ("TImage").
    std::u16string ClassName() const;
    // A window message sent to the object; the message map of a class
    // overrides it (BEGIN_MESSAGE_MAP).
    virtual void Dispatch(void* message);
    virtual void DefaultHandler(void* message);
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
public:
    // Copies another object's state; a class that can't raise EConvertError.
    virtual void Assign(TPersistent* source);
};

enum TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating, csFixups, csFreeNotification, csInline, csDesignInstance };
using TComponentState = vcl::Set<TComponentStateItem>;
enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    // A valid identifier (letters, digits, "_", not starting with a digit) or
    // empty, unique among the owner's components whatever the letter case.
    vcl::StringProperty Name;
    NativeInt Tag = 0;

    TComponent* Owner() const { return m_Owner; }
    int ComponentCount() const { return int(m_Components.size()); }
    TComponent* Components(int index) const;
    int ComponentIndex() const;
    // Moves the component to that place among its owner's components.
    void SetComponentIndex(int value);
    // The owned component of that name, compared without letter case.
    TComponent* FindComponent(std::u16string_view name) const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void DestroyComponents();

    TComponentState ComponentState() const { return m_State; }
    void SetDesigning(bool value);
    // Called after the component's properties were loaded as a whole.
    virtual void Loaded();
    void BeginLoading() { m_State << csLoading; }
    void EndLoading();

    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

protected:
    virtual void Notification(TComponent* component, TOperation operation);
    virtual void SetName(const std::u16string& value);
    // Derived setters store through this after validation.
    void ChangeName(const std::u16string& value);
    void Destroying() { m_State << csDestroying; }

private:
    void NotifyAll(TComponent* component, TOperation operation);
    void Unindex(TComponent* component);

    TComponent* m_Owner = nullptr;
    std::vector<TComponent*> m_Components;
    // Names as FindComponent compares them: "a" to "z" folded.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view name) const noexcept;
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const noexcept;
    };
    // The named ones among m_Components, kept in step with inserts, removals
    // and renames: a form owns hundreds.
    std::unordered_map<std::u16string, TComponent*, NameHash, NameEqual> m_NameIndex;
    std::vector<TComponent*> m_FreeNotifies;
    TComponentState m_State;
};

bool IsValidIdent(std::u16string_view name);

// A list of strings with an object per string, as the class library's
// TStrings and TStringList. Controls that show a list own one and hear its
// OnChange.
class TStrings : public TPersistent {
public:
    TStrings() = default;
    TStrings(const TStrings&) = delete;

    int Count() const { return int(m_Items.size()); }
    int Add(const std::u16string& s);
    int AddObject(const std::u16string& s, TObject* object);
    void Insert(int index, const std::u16string& s);
    void InsertObject(int index, const std::u16string& s, TObject* object);
    void Delete(int index);
    void Clear();
    void Exchange(int a, int b);
    int IndexOf(std::u16string_view s) const;
    int IndexOfName(std::u16string_view name) const;
    int IndexOfObject(const TObject* object) const;
    const std::u16string& Get(int index) const;
    void Put(int index, const std::u16string& s);
    TObject* GetObject(int index) const;
    void PutObject(int index, TObject* object);
    // "Name=Value" lines.
    std::u16string Names(int index) const;
    std::u16string ValueFromIndex(int index) const;
    std::u16string Value(std::u16string_view name) const;
    void SetValue(std::u16string_view name, const std::u16string& value);
    // Lines joined with CR LF, each ended by one.
    std::u16string Text() const;
    void SetText(std::u16string_view text);
    void Assign(TPersistent* source) override;
    void BeginUpdate() { ++m_UpdateCount; }
    void EndUpdate();

    bool Sorted() const { return m_Sorted; }
    void SetSorted(bool value);
    bool CaseSensitive = false;

    // Strings[i] reads and writes like the class library's indexed property.
    class StringsIndexer {
    public:
        explicit StringsIndexer(TStrings* s) : m_S(s) {}
        class Ref {
        public:
            Ref(TStrings* s, int i) : m_S(s), m_I(i) {}
            operator const std::u16string&() const { return m_S->Get(m_I); }
            const std::u16string& operator()() const { return m_S->Get(m_I); }
            Ref& operator=(const std::u16string& v) {
                m_S->Put(m_I, v);
                return *this;
            }
            bool operator==(std::u16string_view v) const { return m_S->Get(m_I) == v; }

        private:
            TStrings* m_S;
            int m_I;
        };
        Ref operator[](int i) const { return Ref(m_S, i); }

    private:
        TStrings* m_S;
    };
    StringsIndexer Strings{this};
    const std::u16string& operator[](int i) const { return Get(i); }

    std::function<void()> OnChange;

protected:
    virtual void Changed();

private:
    struct Item {
        std::u16string Text;
        TObject* Object = nullptr;
    };
    void CheckIndex(int index, bool allowEnd) const;
    int SortedIndexFor(const std::u16string& s) const;
    std::vector<Item> m_Items;
    bool m_Sorted = false;
    int m_UpdateCount = 0;
};
using TStringList = TStrings;

// The class library's number conversions that raise EConvertError.
int StrToInt(const std::u16string& text);
int StrToIntDef(const std::u16string& text, int def);
std::u16string IntToStr(long long value);

// The class library's thread class, as far as the code uses it: Queue runs a
// method on the user-interface thread later, from any thread, without
// waiting for it (no thread of its own is named: pass nullptr).
class TThread {
public:
    static void Queue(TThread* thread, std::function<void()> method);
};
