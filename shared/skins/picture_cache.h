// Skin pictures, shared by every control that shows the same file. A file
// is read once per file identity (device, inode, size, change time) and its
// pixels decoded once, when a control first draws them; a file that changes
// on disk is read again on its next use. The cache keeps at most its byte
// budget of pixels (counted at their decoded size), dropping the least
// recently used pictures first; controls keep the pixels they show.
#pragma once

#include <atomic>
#include <cstddef>
#include <future>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/win/files.h"

class TGraphic;
class TImage;
class TPicture;

namespace SKIN_MGR {

class CPictureCache {
public:
    CPictureCache();
    ~CPictureCache();

    // Puts the file's picture into the image; false, with a "*****" line,
    // when the file can't be read or decoded (the image keeps its picture).
    // The picture is checked now and decoded when first drawn, once for all
    // who show it: a state, a page or a window not shown costs no decode.
    bool Load(TImage* image, const std::u16string& path);
    // The same when a file (not a folder) of that name is there; false, and
    // nothing logged, when there is none.
    bool LoadIfExists(TImage* image, const std::u16string& path);
    // The same into a picture that no control shows (one drawn from), its
    // pixels shared with the cache's and decoded when first drawn or read.
    bool Load(TGraphic* graphic, const std::u16string& path);
    // Starts reading and checking these files on a few worker threads, in
    // this order, so that the loads that follow find them read. A file that
    // changes in between is read again by its load.
    void Prefetch(const std::vector<std::u16string>& paths);
    // Lets the decodes under way finish, skips those not begun and drops what
    // nobody took.
    void WaitForPrefetch();

    // While one is open, each file is looked up once: the loads of a whole
    // skin or start take the files as they were at their first use in it. A
    // file changed since is seen at the first load after the pass.
    class Pass {
    public:
        explicit Pass(CPictureCache& cache) : m_Cache(cache) { ++m_Cache.m_Passes; }
        ~Pass() {
            if (--m_Cache.m_Passes == 0) m_Cache.m_PassFiles.clear();
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        CPictureCache& m_Cache;
    };

    void Clear();
    void SetByteBudget(std::size_t bytes);
    std::size_t ByteBudget() const { return m_Budget; }
    // Decoded bytes held now, pictures held, and decodes since the start.
    std::size_t Bytes() const { return m_Bytes; }
    std::size_t Count() const { return m_Entries.size(); }
    std::size_t Decodes() const { return m_Decodes; }

private:
    struct Entry;
    struct Decoded;
    void Trim();
    // The file's entry, read (or taken from its prefetch) when it has none
    // or the file changed; nullptr, with a "*****" line, when it can't be
    // read, or with `unkeyed` set when the file has no identity to key it by.
    Entry* Get(const std::u16string& path, const win::FileLookup& file, std::unique_ptr<TPicture>& unkeyed);
    bool Load(TImage* image, const std::u16string& path, const win::FileLookup& file);
    // The file's prefetched picture, when one was started for it by this name.
    std::unique_ptr<Decoded> TakePrefetched(const std::u16string& path);
    // The file as it is, or as the open pass first found it.
    const win::FileLookup& LookUp(const std::u16string& path, win::FileLookup& fresh);

    std::list<std::string> m_Order;  // most recently used first
    std::unordered_map<std::string, std::unique_ptr<Entry>> m_Entries;
    std::size_t m_Budget;
    std::size_t m_Bytes = 0;
    std::size_t m_Decodes = 0;
    std::unordered_map<std::u16string, std::shared_future<std::shared_ptr<Decoded>>> m_Prefetched;
    std::vector<std::future<void>> m_Workers;
    std::shared_ptr<std::atomic<bool>> m_Stop;
    // The paths given to Prefetch since the last wait: given again, they are
    // not decoded again.
    std::unordered_set<std::u16string> m_PrefetchPaths;
    int m_Passes = 0;
    std::unordered_map<std::u16string, win::FileLookup> m_PassFiles;
};

// The one cache of the user-interface thread.
CPictureCache& PictureCache();

}  // namespace SKIN_MGR
