/*
 * Implements a tree of named components whose owners delete what they own, a list of strings with
 * change events, and integer conversions that throw. A component enters a tree through
 * InsertComponent and leaves it through RemoveComponent; both keep the owner's list, its name
 * index and the component's owner pointer in step and send a Notification down the owner's tree.
 * Components outside that tree hear of a destruction through free-notification lists, which both
 * partners hold. Edits to a string list end in Changed, which stays silent while a BeginUpdate is
 * open, so a bulk edit raises one event at its EndUpdate.
 */
#include "platform/vcl/classes.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "platform/win/text.h"

// The UTF-8 copy is made from the member, since the parameter has been moved from by then; this
// relies on m_Message being declared before m_Utf8. Keeping the copy lets what() return a pointer
// that lives as long as the exception.
Exception::Exception(std::u16string message) : m_Message(std::move(message)), m_Utf8(win::ToUtf8(m_Message)) {}

std::u16string TObject::ClassName() const {
    // The demangled dynamic type without namespaces, so classes of the
    // system report their names without declaring them.
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The result is a malloc buffer, or null on failure, when the mangled name serves instead;
    // free accepts both.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    // Template arguments go first because they may hold "::" themselves: "a::TBox<b::TItem>"
    // becomes "a::TBox", then "TBox". In the other order the last "::" would be the one inside the
    // brackets.
    if (auto lt = name.find('<'); lt != std::string::npos) name.erase(lt);
    if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return win::FromUtf8(name);
}

void TObject::Dispatch(void* message) { DefaultHandler(message); }
void TObject::DefaultHandler(void*) {}

void TPersistent::Assign(TPersistent* source) {
    std::u16string from = source ? source->ClassName() : u"nil";
    throw EConvertError(u"Cannot assign a " + from + u" to a " + ClassName());
}

bool IsValidIdent(std::u16string_view name) {
    if (name.empty()) return false;
    auto alpha = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; };
    if (!alpha(name[0])) return false;
    return std::all_of(name.begin() + 1, name.end(), [&](char16_t c) { return alpha(c) || (c >= u'0' && c <= u'9'); });
}

TComponent::TComponent(TComponent* AOwner) {
    // Assigning Name goes through the virtual SetName, so a derived class can react to a rename.
    // The owner is told of the insert below while the derived constructors have yet to run, so its
    // Notification must not use the newcomer as its final type.
    Name.Bind([this](const std::u16string& v) { SetName(v); });
    if (AOwner) AOwner->InsertComponent(this);
}

// Derived destructors have already run here, so partners may use the pointer they get only as a
// TComponent. Owned components go while this one is still in its owner's list; leaving the owner
// comes last.
TComponent::~TComponent() {
    Destroying();
    // Everyone who asked to hear of our end hears it before we go.
    auto notifies = m_FreeNotifies;
    m_FreeNotifies.clear();
    for (TComponent* c : notifies) {
        c->RemoveFreeNotification(this);
        c->Notification(this, opRemove);
    }
    DestroyComponents();
    if (m_Owner) m_Owner->RemoveComponent(this);
}

// A change of letter case alone is allowed: renaming "button1" to "Button1" finds this component
// itself, which doesn't count as a clash. Any number of components may have an empty name, as
// those are never indexed.
void TComponent::SetName(const std::u16string& value) {
    if (value == Name()) return;
    if (!value.empty() && !IsValidIdent(value))
        throw EComponentError(u"'" + value + u"' is not a valid component name");
    if (m_Owner && !value.empty()) {
        TComponent* other = m_Owner->FindComponent(value);
        if (other && other != this) throw EComponentError(u"A component named " + value + u" already exists");
    }
    ChangeName(value);
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError(win::Format(u"List index out of bounds (%d)", index));
    return m_Components[std::size_t(index)];
}

int TComponent::ComponentIndex() const {
    if (!m_Owner) return -1;
    auto& list = m_Owner->m_Components;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : int(it - list.begin());
}

void TComponent::SetComponentIndex(int value) {
    if (!m_Owner) return;
    auto& list = m_Owner->m_Components;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    // A place out of range is the first or the last, as in the class library.
    const int last = int(list.size()) - 1;
    value = value < 0 ? 0 : value > last ? last : value;
    // After the erase the list has exactly last elements, so inserting at last is inserting at the
    // end. Moving A to place 2 in A, B, C gives B, C, then B, C, A.
    list.erase(it);
    list.insert(list.begin() + value, this);
}

TComponent* TComponent::FindComponent(std::u16string_view name) const {
    if (name.empty()) return nullptr;
    const auto it = m_NameIndex.find(name);
    return it == m_NameIndex.end() ? nullptr : it->second;
}

// Letters are folded before mixing because names that NameEqual calls equal must have equal
// hashes; otherwise "OK" could not be found as "ok". Change the two together.
std::size_t TComponent::NameHash::operator()(std::u16string_view name) const noexcept {
    std::size_t hash = 14695981039346656037ull;
    for (char16_t c : name) hash = (hash ^ win::ToUpperAscii(c)) * 1099511628211ull;
    return hash;
}

bool TComponent::NameEqual::operator()(std::u16string_view a, std::u16string_view b) const noexcept {
    return win::EqualsNoCase(a, b);
}

void TComponent::ChangeName(const std::u16string& value) {
    // Must come before the new name is stored: Unindex looks the entry up by the name the
    // component has now.
    if (m_Owner) m_Owner->Unindex(this);
    Name.Raw() = value;
    if (m_Owner && !value.empty()) m_Owner->m_NameIndex.emplace(value, this);
}

void TComponent::Unindex(TComponent* component) {
    if (component->Name().empty()) return;
    const auto named = m_NameIndex.find(std::u16string_view(component->Name()));
    // emplace keeps an existing entry, so the name may belong to another component; only this
    // component's own entry is erased.
    if (named != m_NameIndex.end() && named->second == component) m_NameIndex.erase(named);
}

// A name clash throws before anything is changed, so the component stays with its former owner.
// The opInsert notice goes out last, when the component can already be found in the list and by
// name.
void TComponent::InsertComponent(TComponent* component) {
    if (!component || component->m_Owner == this) return;
    if (!component->Name().empty()) {
        TComponent* other = FindComponent(component->Name());
        if (other) throw EComponentError(u"A component named " + component->Name() + u" already exists");
    }
    if (component->m_Owner) component->m_Owner->RemoveComponent(component);
    m_Components.push_back(component);
    if (!component->Name().empty()) m_NameIndex.emplace(component->Name(), component);
    component->m_Owner = this;
    NotifyAll(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(m_Components.begin(), m_Components.end(), component);
    if (it == m_Components.end()) return;
    NotifyAll(component, opRemove);
    // Searched for again because a Notification handler may have changed the list, which would
    // leave the first iterator invalid. The component is detached, not deleted; that is left to
    // the caller.
    m_Components.erase(std::find(m_Components.begin(), m_Components.end(), component));
    Unindex(component);
    component->m_Owner = nullptr;
}

void TComponent::NotifyAll(TComponent* component, TOperation operation) {
    Notification(component, operation);
}

void TComponent::DestroyComponents() {
    // Last first, as the class library frees them.
    while (!m_Components.empty()) {
        TComponent* c = m_Components.back();
        // Detaching first lets the others hear opRemove while the component is still whole, and
        // clears its owner so that its destructor doesn't try to leave the list a second time.
        RemoveComponent(c);
        delete c;
    }
}

// An override has to call this one, which drops the free-notification link and carries the news
// down the tree. A mere change of owner also sends opRemove through the old tree, so links with
// components there end too.
void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component) RemoveFreeNotification(component);
    // Most components own nothing, and a form tells each of its few hundred
    // of every insert: the snapshot is taken only where there is one to take.
    if (m_Components.empty()) return;
    // The owner passes the news on to everything it owns.
    auto owned = m_Components;
    for (TComponent* c : owned)
        if (c != component) c->Notification(component, operation);
}

void TComponent::SetDesigning(bool value) {
    if (value)
        m_State << csDesigning;
    else
        m_State >> csDesigning;
    // Reaches the components owned now, at every depth; one inserted later doesn't take the flag
    // over.
    for (TComponent* c : m_Components) c->SetDesigning(value);
}

void TComponent::Loaded() { m_State >> csLoading; }
void TComponent::EndLoading() { Loaded(); }

// The link is entered on both sides, once each, so whichever partner is destroyed first tells the
// other and takes itself off the other's list.
void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this) return;
    if (std::find(m_FreeNotifies.begin(), m_FreeNotifies.end(), component) == m_FreeNotifies.end())
        m_FreeNotifies.push_back(component);
    if (std::find(component->m_FreeNotifies.begin(), component->m_FreeNotifies.end(), this) ==
        component->m_FreeNotifies.end())
        component->m_FreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    std::erase(m_FreeNotifies, component);
    if (component) std::erase(component->m_FreeNotifies, this);
}

// --- TStrings ---

void TStrings::CheckIndex(int index, bool allowEnd) const {
    if (index < 0 || index > Count() || (!allowEnd && index == Count()))
        throw EStringListError(win::Format(u"List index out of bounds (%d)", index));
}

// Walks past equal strings, so a duplicate lands behind those already there: "b" into a, b, b, c
// gets index 3. The list must already be in this order.
int TStrings::SortedIndexFor(const std::u16string& s) const {
    int i = 0;
    while (i < Count() &&
           (CaseSensitive ? m_Items[std::size_t(i)].Text.compare(s) <= 0 : win::CompareNoCase(m_Items[std::size_t(i)].Text, s) <= 0))
        ++i;
    return i;
}

int TStrings::Add(const std::u16string& s) { return AddObject(s, nullptr); }

// On a sorted list the string's place is chosen by order, so callers must use the returned index
// and not assume the end.
int TStrings::AddObject(const std::u16string& s, TObject* object) {
    int index = m_Sorted ? SortedIndexFor(s) : Count();
    m_Items.insert(m_Items.begin() + index, Item{s, object});
    Changed();
    return index;
}

void TStrings::Insert(int index, const std::u16string& s) { InsertObject(index, s, nullptr); }

void TStrings::InsertObject(int index, const std::u16string& s, TObject* object) {
    if (m_Sorted) throw EStringListError(u"Operation not allowed on sorted list");
    CheckIndex(index, true);
    m_Items.insert(m_Items.begin() + index, Item{s, object});
    Changed();
}

void TStrings::Delete(int index) {
    CheckIndex(index, false);
    m_Items.erase(m_Items.begin() + index);
    Changed();
}

void TStrings::Clear() {
    if (m_Items.empty()) return;
    m_Items.clear();
    Changed();
}

void TStrings::Exchange(int a, int b) {
    CheckIndex(a, false);
    CheckIndex(b, false);
    std::swap(m_Items[std::size_t(a)], m_Items[std::size_t(b)]);
    Changed();
}

int TStrings::IndexOf(std::u16string_view s) const {
    for (int i = 0; i < Count(); ++i)
        if (CaseSensitive ? m_Items[std::size_t(i)].Text == s : win::EqualsNoCase(m_Items[std::size_t(i)].Text, s)) return i;
    return -1;
}

// Names are compared without letter case even when CaseSensitive is set. A line with no "=" counts
// as having an empty name.
int TStrings::IndexOfName(std::u16string_view name) const {
    for (int i = 0; i < Count(); ++i)
        if (win::EqualsNoCase(Names(i), name)) return i;
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (m_Items[std::size_t(i)].Object == object) return i;
    return -1;
}

const std::u16string& TStrings::Get(int index) const {
    CheckIndex(index, false);
    return m_Items[std::size_t(index)].Text;
}

void TStrings::Put(int index, const std::u16string& s) {
    if (m_Sorted) throw EStringListError(u"Operation not allowed on sorted list");
    CheckIndex(index, false);
    m_Items[std::size_t(index)].Text = s;
    Changed();
}

TObject* TStrings::GetObject(int index) const {
    CheckIndex(index, false);
    return m_Items[std::size_t(index)].Object;
}

void TStrings::PutObject(int index, TObject* object) {
    CheckIndex(index, false);
    m_Items[std::size_t(index)].Object = object;
    Changed();
}

std::u16string TStrings::Names(int index) const {
    const std::u16string& s = Get(index);
    auto eq = s.find(u'=');
    return eq == std::u16string::npos ? std::u16string() : s.substr(0, eq);
}

// Splits at the first "=", so "a=b=c" has the name "a" and the value "b=c".
std::u16string TStrings::ValueFromIndex(int index) const {
    const std::u16string& s = Get(index);
    auto eq = s.find(u'=');
    return eq == std::u16string::npos ? std::u16string() : s.substr(eq + 1);
}

std::u16string TStrings::Value(std::u16string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::u16string() : ValueFromIndex(i);
}

// An empty value keeps the line as "name=". A new name can be added to a sorted list, but
// replacing an existing line throws there, because Put refuses sorted lists.
void TStrings::SetValue(std::u16string_view name, const std::u16string& value) {
    int i = IndexOfName(name);
    std::u16string line = std::u16string(name) + u"=" + value;
    if (i < 0)
        Add(line);
    else
        Put(i, line);
}

std::u16string TStrings::Text() const {
    std::u16string out;
    for (const Item& item : m_Items) out += item.Text + u"\r\n";
    return out;
}

// CR, LF and CR LF each end a line, and a break at the very end adds no empty one:
// "a\r\n\r\nb\r\n" gives "a", "" and "b". The objects are dropped with the old lines. The text
// must not be a view into this list, which is cleared before reading.
void TStrings::SetText(std::u16string_view text) {
    BeginUpdate();
    m_Items.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) end = text.size();
        Add(std::u16string(text.substr(start, end - start)));
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
        start = end + 1;
    }
    EndUpdate();
}

// Takes over the strings and the object pointers, but not the other list's Sorted, CaseSensitive
// or OnChange.
void TStrings::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TStrings*>(source);
    if (!other) return TPersistent::Assign(source);
    BeginUpdate();
    m_Items = other->m_Items;
    if (m_Sorted)
        std::stable_sort(m_Items.begin(), m_Items.end(),
                         [](const Item& a, const Item& b) { return win::CompareNoCase(a.Text, b.Text) < 0; });
    EndUpdate();
}

// Calls nest, and only the outermost one reports the change, even if nothing was edited; a call
// without a BeginUpdate is ignored.
void TStrings::EndUpdate() {
    if (m_UpdateCount > 0 && --m_UpdateCount == 0) Changed();
}

// Switching sorting off keeps the present order and raises no event. Equal strings keep their
// order when it is switched on.
void TStrings::SetSorted(bool value) {
    if (m_Sorted == value) return;
    m_Sorted = value;
    if (value) {
        std::stable_sort(m_Items.begin(), m_Items.end(),
                         [this](const Item& a, const Item& b) {
                             return CaseSensitive ? a.Text < b.Text : win::CompareNoCase(a.Text, b.Text) < 0;
                         });
        Changed();
    }
}

void TStrings::Changed() {
    if (m_UpdateCount == 0 && OnChange) OnChange();
}

int StrToInt(const std::u16string& text) {
    auto trimmed = text;
    while (!trimmed.empty() && trimmed.front() == u' ') trimmed.erase(trimmed.begin());
    while (!trimmed.empty() && trimmed.back() == u' ') trimmed.pop_back();
    std::optional<long long> v;
    if (trimmed.size() > 1 && trimmed[0] == u'$')
        v = win::ParseInteger(trimmed.substr(1), 16);
    else
        v = win::ParseInteger(trimmed, 10);
    // Parsing in 64 bits makes the range check possible: 2147483648 is refused, not wrapped. Hex
    // follows the same limit, so "$1F" is 31 but "$FFFFFFFF" throws and is not -1.
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        throw EConvertError(u"'" + text + u"' is not a valid integer value");
    return int(*v);
}

int StrToIntDef(const std::u16string& text, int def) {
    try {
        return StrToInt(text);
    } catch (const EConvertError&) {
        return def;
    }
}

std::u16string IntToStr(long long value) { return win::ToWide(value); }
