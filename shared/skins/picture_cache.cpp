#include "shared/skins/picture_cache.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <typeinfo>

#include "platform/vcl/vcl.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace SKIN_MGR {

namespace {

// 64 MiB holds every picture of a few complete skins.
constexpr std::size_t kDefaultBudget = std::size_t(64) << 20;

std::unique_ptr<TGraphic> EmptyLike(const TGraphic* g) {
    if (dynamic_cast<const TPngImage*>(g)) return std::make_unique<TPngImage>();
    if (dynamic_cast<const TIcon*>(g)) return std::make_unique<TIcon>();
    if (dynamic_cast<const TJPEGImage*>(g)) return std::make_unique<TJPEGImage>();
    return std::make_unique<TBitmap>();
}

void LogFailure(const std::u16string& path, const std::u16string& why) {
    std::u16string line(u"***** Skin picture not loaded: ");
    line.append(path).append(u" (").append(why).append(u")");
    OutputDebugStringW(line.c_str());
}

}  // namespace

struct CPictureCache::Entry {
    win::FileIdentity file;
    std::unique_ptr<TPicture> picture;
    std::size_t bytes = 0;
    std::list<std::string>::iterator order;
};

// A picture read and checked off the user-interface thread, with the identity of
// the file it came from; the message of the failure when it failed.
struct CPictureCache::Decoded {
    win::FileIdentity st;
    bool known = false;
    std::unique_ptr<TPicture> picture;
    std::u16string failure;
};

CPictureCache::CPictureCache() : m_Budget(kDefaultBudget), m_Stop(std::make_shared<std::atomic<bool>>(false)) {}
CPictureCache::~CPictureCache() { WaitForPrefetch(); }

void CPictureCache::Prefetch(const std::vector<std::u16string>& paths) {
    using Slot = std::pair<std::u16string, std::promise<std::shared_ptr<Decoded>>>;
    auto jobs = std::make_shared<std::vector<Slot>>();
    for (const std::u16string& path : paths) {
        if (!m_PrefetchPaths.insert(path).second) continue;
        // A file the cache holds needs no read. The start, which prefetches,
        // finds the cache empty and so looks no path up here.
        if (!m_Entries.empty() && m_Entries.count(win::MapPath(path).string())) continue;
        jobs->emplace_back(path, std::promise<std::shared_ptr<Decoded>>());
        m_Prefetched.emplace(path, jobs->back().second.get_future().share());
    }
    if (jobs->empty()) return;
    // The decoders must be done before the picture support goes at exit: the
    // handler runs before the objects made earlier than it, and one small
    // picture read as the workers read makes the readers' shared objects now.
    static const bool once = [] {
        TPicture::Prepare_Decoders();
        std::atexit([] { PictureCache().WaitForPrefetch(); });
        return true;
    }();
    (void)once;
    // The pictures are few and the user-interface thread waits on the first
    // ones, so a handful of workers take them in order.
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min<std::size_t>({jobs->size(), hardware, 4});
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    for (std::size_t w = 0; w < workers; ++w) {
        m_Workers.push_back(std::async(std::launch::async, [jobs, next, stop = m_Stop] {
            for (std::size_t i; (i = next->fetch_add(1)) < jobs->size();) {
                auto& [path, promise] = (*jobs)[i];
                if (*stop) {
                    promise.set_value(nullptr);  // read by its load, if one comes
                    continue;
                }
                auto decoded = std::make_shared<Decoded>();
                const win::FileLookup file = win::LookUpFile(path);
                decoded->known = file.regular;
                decoded->st = file.identity;
                try {
                    auto picture = std::make_unique<TPicture>();
                    picture->LoadFromFile(path);
                    decoded->picture = std::move(picture);
                } catch (const Exception& e) {
                    decoded->failure = e.Message();
                }
                promise.set_value(std::move(decoded));
            }
        }));
    }
}

std::unique_ptr<CPictureCache::Decoded> CPictureCache::TakePrefetched(const std::u16string& path) {
    auto it = m_Prefetched.find(path);
    if (it == m_Prefetched.end()) return nullptr;
    std::shared_ptr<Decoded> decoded = it->second.get();
    m_Prefetched.erase(it);
    if (!decoded) return nullptr;
    return std::make_unique<Decoded>(std::move(*decoded));
}

void CPictureCache::WaitForPrefetch() {
    *m_Stop = true;
    for (auto& worker : m_Workers) worker.wait();
    m_Stop = std::make_shared<std::atomic<bool>>(false);
    m_Workers.clear();
    m_Prefetched.clear();
    m_PrefetchPaths.clear();
}

const win::FileLookup& CPictureCache::LookUp(const std::u16string& path, win::FileLookup& fresh) {
    if (m_Passes == 0) return fresh = win::LookUpFile(path);
    auto it = m_PassFiles.find(path);
    if (it == m_PassFiles.end()) it = m_PassFiles.emplace(path, win::LookUpFile(path)).first;
    return it->second;
}

CPictureCache::Entry* CPictureCache::Get(const std::u16string& path, const win::FileLookup& file,
                                         std::unique_ptr<TPicture>& unkeyed) {
    const std::string& key = file.path.native();
    const win::FileIdentity& st = file.identity;
    const bool known = file.regular;
    if (auto it = m_Entries.find(key); it != m_Entries.end()) {
        if (known && it->second->file == st) {
            Entry* entry = it->second.get();
            m_Order.splice(m_Order.begin(), m_Order, entry->order);
            return entry;
        }
        m_Bytes -= it->second->bytes;
        m_Order.erase(it->second->order);
        m_Entries.erase(it);
    }
    std::unique_ptr<TPicture> picture;
    // A prefetched read stands only for the file as it still is.
    if (std::unique_ptr<Decoded> ready = TakePrefetched(path);
        ready && ready->known == known && (!known || ready->st == st)) {
        if (!ready->picture) {
            LogFailure(path, ready->failure);
            return nullptr;
        }
        picture = std::move(ready->picture);
    } else {
        picture = std::make_unique<TPicture>();
        try {
            picture->LoadFromFile(path);
        } catch (const Exception& e) {
            LogFailure(path, e.Message());
            return nullptr;
        }
    }
    ++m_Decodes;
    if (!known || !picture->Graphic()) {
        // Nothing to key it by: the caller shows it, the cache keeps nothing.
        unkeyed = std::move(picture);
        return nullptr;
    }
    auto fresh = std::make_unique<Entry>();
    fresh->file = st;
    fresh->bytes = picture->Graphic()->ImageBytes();
    fresh->picture = std::move(picture);
    m_Order.push_front(key);
    fresh->order = m_Order.begin();
    m_Bytes += fresh->bytes;
    Entry* entry = fresh.get();
    m_Entries.emplace(key, std::move(fresh));
    return entry;
}

bool CPictureCache::Load(TImage* image, const std::u16string& path) {
    win::FileLookup fresh;
    return Load(image, path, LookUp(path, fresh));
}

bool CPictureCache::LoadIfExists(TImage* image, const std::u16string& path) {
    if (path.empty()) return false;
    win::FileLookup fresh;
    const win::FileLookup& file = LookUp(path, fresh);
    if (!file.exists || file.directory) return false;
    return Load(image, path, file);
}

bool CPictureCache::Load(TImage* image, const std::u16string& path, const win::FileLookup& file) {
    std::unique_ptr<TPicture> unkeyed;
    Entry* entry = Get(path, file, unkeyed);
    if (!entry) {
        if (!unkeyed) return false;
        image->Picture->Assign(unkeyed.get());
        return true;
    }
    const TGraphic* source = entry->picture->Graphic();
    // The control shows these very pixels already (a state shown again, as
    // the volume polls do twice a second): nothing changes, nothing repaints.
    if (const TGraphic* shown = image->Picture->Graphic();
        shown && typeid(*shown) == typeid(*source) && shown->Transparent == source->Transparent &&
        shown->SharesPixelsWith(*source) &&
        (!image->AutoSize || (int(image->Width) == shown->Width() && int(image->Height) == shown->Height()))) {
        Trim();
        return true;
    }
    // The control gets a graphic of the same class whose pixels share the
    // cached ones (Qt copies them only when someone draws on them).
    std::unique_ptr<TGraphic> shell = EmptyLike(source);
    image->Picture->SetGraphic(shell.get());
    TGraphic* target = image->Picture->Graphic();
    target->Transparent = source->Transparent;
    target->SharePixelsOf(*source);
    // Only controls hold the pixels: they go when none shows them.
    entry->picture->Graphic()->ReleasePixels();
    Trim();
    return true;
}

bool CPictureCache::Load(TGraphic* graphic, const std::u16string& path) {
    std::unique_ptr<TPicture> unkeyed;
    win::FileLookup fresh;
    Entry* entry = Get(path, LookUp(path, fresh), unkeyed);
    TGraphic* source = entry ? entry->picture->Graphic() : unkeyed ? unkeyed->Graphic() : nullptr;
    if (!source) return false;
    graphic->Transparent = source->Transparent;
    graphic->SharePixelsOf(*source);
    source->ReleasePixels();
    Trim();
    return true;
}

void CPictureCache::Trim() {
    // The picture just used stays even when it alone exceeds the budget.
    while (m_Bytes > m_Budget && m_Order.size() > 1) {
        auto it = m_Entries.find(m_Order.back());
        m_Bytes -= it->second->bytes;
        m_Entries.erase(it);
        m_Order.pop_back();
    }
}

void CPictureCache::Clear() {
    WaitForPrefetch();
    m_Entries.clear();
    m_Order.clear();
    m_Bytes = 0;
}

void CPictureCache::SetByteBudget(std::size_t bytes) {
    m_Budget = bytes;
    Trim();
}

CPictureCache& PictureCache() {
    static CPictureCache cache;
    return cache;
}

}  // namespace SKIN_MGR
