#include "shared/skins/picture_cache.h"

#include <sys/stat.h>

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
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    std::unique_ptr<TPicture> picture;
    std::size_t bytes = 0;
    std::list<std::string>::iterator order;

    bool Same(const struct stat& st) const {
        return device == st.st_dev && inode == st.st_ino && size == st.st_size &&
               changed.tv_sec == st.st_mtim.tv_sec && changed.tv_nsec == st.st_mtim.tv_nsec;
    }
};

CPictureCache::CPictureCache() : m_Budget(kDefaultBudget) {}
CPictureCache::~CPictureCache() = default;

bool CPictureCache::Load(TImage* image, const std::u16string& path) {
    std::string key = win::MapPath(path).string();
    struct stat st {};
    bool known = ::stat(key.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    Entry* entry = nullptr;
    if (auto it = m_Entries.find(key); it != m_Entries.end()) {
        if (known && it->second->Same(st)) {
            entry = it->second.get();
            m_Order.splice(m_Order.begin(), m_Order, entry->order);
        } else {
            m_Bytes -= it->second->bytes;
            m_Order.erase(it->second->order);
            m_Entries.erase(it);
        }
    }
    if (!entry) {
        auto picture = std::make_unique<TPicture>();
        try {
            picture->LoadFromFile(path);
        } catch (const Exception& e) {
            LogFailure(path, e.Message());
            return false;
        }
        ++m_Decodes;
        if (!known || !picture->Graphic()) {
            // Nothing to key it by: show it, keep nothing.
            image->Picture->Assign(picture.get());
            return true;
        }
        auto fresh = std::make_unique<Entry>();
        fresh->device = st.st_dev;
        fresh->inode = st.st_ino;
        fresh->size = st.st_size;
        fresh->changed = st.st_mtim;
        fresh->bytes = std::size_t(picture->Graphic()->Image().sizeInBytes());
        fresh->picture = std::move(picture);
        m_Order.push_front(key);
        fresh->order = m_Order.begin();
        m_Bytes += fresh->bytes;
        entry = fresh.get();
        m_Entries.emplace(key, std::move(fresh));
    }
    // The control gets a graphic of the same class whose pixels share the
    // cached ones (Qt copies them only when someone draws on them).
    const TGraphic* source = entry->picture->Graphic();
    std::unique_ptr<TGraphic> shell = EmptyLike(source);
    image->Picture->SetGraphic(shell.get());
    TGraphic* target = image->Picture->Graphic();
    target->Transparent = source->Transparent;
    target->SetImage(source->Image());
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
