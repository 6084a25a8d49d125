// The entries a store (a skin, a language) built of a document parsed ahead on
// another thread, handed to the load that takes that very document: the start
// adopts them instead of building them again.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shared/settings/ini_mgr.h"

namespace REGINI_MGR {

template <class Store>
class CPrefetchedEntries : public CDocumentAttachment {
public:
    CPrefetchedEntries(std::vector<std::u16string> sections, std::unique_ptr<Store> store)
        : m_Sections(std::move(sections)), m_Store(std::move(store)) {}

    // The store that came with the document ini loaded, when it was built of
    // the same sections in the same order; null else.
    static std::unique_ptr<Store> Take(CIniMgr& ini, const std::vector<std::u16string>& sections) {
        const std::unique_ptr<CDocumentAttachment> made = ini.Take_Attachment();
        auto* entries = dynamic_cast<CPrefetchedEntries*>(made.get());
        if (!entries || entries->m_Sections != sections) return nullptr;
        return std::move(entries->m_Store);
    }

private:
    std::vector<std::u16string> m_Sections;
    std::unique_ptr<Store> m_Store;
};

// A store a manager built of a document read ahead, kept with the document's
// reader until the manager lets both go.
template <class Store>
struct CHeldPrefetch {
    Store* Entries;
    std::unique_ptr<CIniMgr> Ini;
    std::vector<std::u16string> Sections;
};

// At a load: a store that holds no entries yet takes those built ahead of
// the document ini took, for these sections. False: the caller builds them.
template <class Store>
bool Adopt_Prefetched(Store& store, bool fresh, CIniMgr& ini, const std::vector<std::u16string>& sections) {
    if (!fresh) return false;
    const std::unique_ptr<Store> built = CPrefetchedEntries<Store>::Take(ini, sections);
    if (!built) return false;
    store.Adopt(*built);
    return true;
}

// After a prefetch built a store's entries: a store that was new is held with
// its document until the offer; any other gets no entries, and its document
// is offered alone at once.
template <class Store>
void Hold_Prefetch(std::vector<CHeldPrefetch<Store>>& held, Store& store, bool fresh, std::unique_ptr<CIniMgr> ini,
                   const std::vector<std::u16string>& sections) {
    if (fresh)
        held.push_back({&store, std::move(ini), sections});
    else
        ini->Offer_ReadAhead(nullptr);
}

// Takes each held store out of the manager's list (which owns its stores) and
// offers it with its document.
template <class Store>
void Offer_HeldPrefetches(std::vector<Store*>& list, std::vector<CHeldPrefetch<Store>>& held) {
    for (CHeldPrefetch<Store>& h : held) {
        const auto it = std::find(list.begin(), list.end(), h.Entries);
        if (it == list.end()) continue;
        list.erase(it);
        std::unique_ptr<Store> store(h.Entries);
        h.Ini->Offer_ReadAhead(std::make_unique<CPrefetchedEntries<Store>>(std::move(h.Sections), std::move(store)));
    }
    held.clear();
}

}  // namespace REGINI_MGR
