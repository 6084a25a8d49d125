// Loading the same file again: a document already made of the same bytes is
// reused, and every change on disk is still seen.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "settings_test_util.h"
#include "shared/settings/ini_detail.h"

namespace {

using settings_test::IniProbe;
using settings_test::ReadBytes;
using settings_test::WriteBytes;

class IniLoadCache : public settings_test::SettingsTest {
protected:
    // Loads often enough that the later loads come from a kept document.
    static void LoadSeveralTimes(const std::u16string& name, int times = 3) {
        for (int i = 0; i < times; ++i) {
            IniProbe ini;
            ASSERT_EQ(ini.Load_File(name), 0);
        }
    }
    static std::u16string Value(const std::u16string& name, const char16_t* section, const char16_t* key) {
        IniProbe ini;
        EXPECT_EQ(ini.Load_File(name), 0);
        return ini.Read_Value(section, key);
    }
};

class NoAutoSave : public IniProbe {
public:
    NoAutoSave() { m_AutoSave = 0; }
};

// The whole document as a load leaves it, raw lines and body names included.
std::vector<std::u16string> Dump(const IniProbe& ini) {
    std::vector<std::u16string> out = ini.Lines();
    out.push_back(u"--" + std::u16string(1, char16_t(u'0' + ini.Encoding())));
    for (std::size_t i = 0; i < ini.SectionCount(); ++i) {
        const auto& s = ini.Section(i);
        out.push_back(u"[" + s.m_Name + u"|" + s.m_Body.m_Name + u"]");
        for (const auto& raw : s.m_RawLines) out.push_back(u"raw " + raw);
        for (const auto& [k, v] : s.m_Body.Entries()) out.push_back(k + u"=>" + v);
    }
    return out;
}

// Documents of every shape a load makes: repeated sections and keys, marks,
// a key before any section, enough sections for the section index.
const std::string kDocuments[] = {
    "; c\r\n[A]\r\nk=1\r\n  [B]  \r\nx = y \r\n\r\nk=2\r\n[A]\r\nk=3\r\n",
    "\xEF\xBB\xBF[S]\nName=Caf\xC3\xA9\n",
    std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0v\0", 16),
    "before=1\n[E]\n",
    "[A]\nk=1\n[B]\nk=2\n[C]\nk=3\n[D]\nk=4\n[E]\nk=5\n[F]\nk=6\n[G]\nk=7\n[H]\nk=8\n[I]\nk=9\n",
};

TEST_F(IniLoadCache, ReusedDocumentEqualsADecodedOne) {
    int n = 0;
    for (const std::string& bytes : kDocuments) {
        const std::u16string name = Put("doc" + std::to_string(n++) + ".ini", bytes);
        IniProbe first;
        ASSERT_EQ(first.Load_File(name), 0);
        const auto decoded = Dump(first);
        for (int i = 0; i < 3; ++i) {
            IniProbe again;
            ASSERT_EQ(again.Load_File(name), 0);
            EXPECT_EQ(Dump(again), decoded);
            EXPECT_EQ(again.Get_FileName(), name);
        }
    }
}

TEST_F(IniLoadCache, ChangeOnDiskIsSeenEvenWithTheSameSize) {
    const std::u16string name = Put("a.ini", "[S]\nk=1\n");
    LoadSeveralTimes(name);
    // Rewritten in place at once: same inode, same size, likely the same time stamps.
    WriteBytes(File("a.ini"), "[S]\nk=2\n");
    EXPECT_EQ(Value(name, u"S", u"k"), u"2");
    WriteBytes(File("a.ini"), "[S]\nk=1\n");
    EXPECT_EQ(Value(name, u"S", u"k"), u"1");
    LoadSeveralTimes(name);
    std::filesystem::remove(File("a.ini"));
    IniProbe gone;
    EXPECT_EQ(gone.Load_File(name), 1);
    WriteBytes(File("a.ini"), "[T]\nk=3\n");
    EXPECT_EQ(Value(name, u"S", u"k"), u"");
    EXPECT_EQ(Value(name, u"T", u"k"), u"3");
}

TEST_F(IniLoadCache, WritesOfOneManagerReachTheNextLoad) {
    const std::u16string name = Put("w.ini", "[S]\r\nk=1\r\nother=x\r\n");
    LoadSeveralTimes(name);
    IniProbe writer;
    ASSERT_EQ(writer.Load_File(name), 0);
    ASSERT_EQ(writer.Write_Value(u"S", u"k", u"22"), 0);  // saves at once
    EXPECT_EQ(ReadBytes(File("w.ini")), "[S]\r\nk=22\r\nother=x\r\n");
    EXPECT_EQ(Value(name, u"S", u"k"), u"22");
    // A write back to the old bytes is seen as well.
    ASSERT_EQ(writer.Write_Value(u"S", u"k", u"1"), 0);
    EXPECT_EQ(ReadBytes(File("w.ini")), "[S]\r\nk=1\r\nother=x\r\n");
    EXPECT_EQ(Value(name, u"S", u"k"), u"1");
}

TEST_F(IniLoadCache, ChangesInMemoryStayInTheirManager) {
    const std::u16string name = Put("m.ini", "[S]\nk=1\n");
    LoadSeveralTimes(name);
    NoAutoSave changed;
    ASSERT_EQ(changed.Load_File(name), 0);
    ASSERT_EQ(changed.Write_Value(u"S", u"k", u"9"), 0);
    EXPECT_EQ(changed.Read_Value(u"S", u"k"), u"9");
    EXPECT_EQ(changed.Lines()[1], u"k=9");
    IniProbe fresh;
    ASSERT_EQ(fresh.Load_File(name), 0);
    EXPECT_EQ(fresh.Read_Value(u"S", u"k"), u"1");
    EXPECT_EQ(fresh.Lines()[1], u"k=1");
    EXPECT_EQ(changed.Read_Value(u"S", u"k"), u"9");
}

TEST_F(IniLoadCache, SameBytesUnderAnotherNameAndFailedLoads) {
    const std::u16string one = Put("one.ini", "[S]\nk=1\n");
    const std::u16string two = Put("two.ini", "[S]\nk=1\n");
    LoadSeveralTimes(one);
    IniProbe other;
    ASSERT_EQ(other.Load_File(two), 0);
    EXPECT_EQ(other.Get_FileName(), two);
    EXPECT_EQ(other.Read_Value(u"S", u"k"), u"1");

    // A file that fails to decode fails every time, and is read again once mended.
    const std::u16string bad = Put("bad.ini", "\xEF\xBB\xBF[S]\nk=\xC3\n");
    for (int i = 0; i < 3; ++i) {
        IniProbe ini;
        EXPECT_EQ(ini.Load_File(bad), 5);
    }
    WriteBytes(File("bad.ini"), "\xEF\xBB\xBF[S]\nk=\xC3\xA9\n");
    EXPECT_EQ(Value(bad, u"S", u"k"), u"\u00E9");
}

TEST_F(IniLoadCache, ManagerStateAfterAReusedLoad) {
    const std::u16string name = Put("s.ini", "\xEF\xBB\xBF[S]\r\nk=1\r\n");
    const std::u16string ansi = Put("t.ini", "[S]\nk=1\n");
    LoadSeveralTimes(name);
    IniProbe ini;
    ASSERT_EQ(ini.Load_File(ansi), 0);
    ini.Set_Key("key", 3);
    ASSERT_EQ(ini.Load_File(name), 0);
    EXPECT_EQ(ini.Encoding(), REGINI_MGR::INI_ENCODING_UTF8);
    EXPECT_EQ(ini.KeyEnable(), 0);  // a plain load switches the key off
    EXPECT_EQ(ini.SectionCount(), 1u);
    // And it saves in the form it was read in.
    ASSERT_EQ(ini.Write_Value(u"S", u"k", u"2"), 0);
    EXPECT_EQ(ReadBytes(File("s.ini")), "\xEF\xBB\xBF[S]\r\nk=2\r\n");
}

TEST_F(IniLoadCache, LoadsFromSeveralThreads) {
    const std::u16string name = Put("p.ini", "[S]\nk=1\n[T]\nj=2\n");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                IniProbe ini;
                if (ini.Load_File(name) != 0 || ini.Read_Value(u"T", u"j") != u"2" || ini.SectionCount() != 2) ++wrong;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

namespace {

// Documents parsed ahead on another thread: the next load of the file takes
// one only when it reads the very bytes it was made of, and only once.
class IniPrefetch : public IniLoadCache {
protected:
    void TearDown() override {
        REGINI_MGR::Drop_PrefetchedDocuments();
        IniLoadCache::TearDown();
    }
    static int PrefetchElsewhere(const std::u16string& name, bool readTwice = false) {
        int result = -1;
        std::thread([&] { result = REGINI_MGR::Prefetch_Document(name, readTwice); }).join();
        return result;
    }
    // Documents the calling thread decoded during one load.
    static std::uint64_t DecodesOf(const std::function<void()>& load) {
        const std::uint64_t before = REGINI_MGR::detail::DocumentsDecoded();
        load();
        return REGINI_MGR::detail::DocumentsDecoded() - before;
    }
};

class ForcedAnsi : public IniProbe {
public:
    ForcedAnsi() {
        m_ForceEncoding = 1;
        m_ForcedEncoding = REGINI_MGR::INI_ENCODING_ANSI;
    }
};

TEST_F(IniPrefetch, TheLoadTakesItOnlyForTheSameBytes) {
    struct Case {
        const char* What;
        std::function<void(const std::filesystem::path&)> After;  // between the prefetch and the load
        bool Forced;
        int Result;
        std::uint64_t Decodes;
        const char16_t* Value;
    } cases[] = {
        {"unchanged", [](const std::filesystem::path&) {}, false, 0, 0, u"1"},
        {"rewritten with the same size", [](const std::filesystem::path& f) { WriteBytes(f, "[S]\nk=2\n"); }, false,
         0, 1, u"2"},
        {"grown", [](const std::filesystem::path& f) { WriteBytes(f, "[S]\nk=123\n"); }, false, 0, 1, u"123"},
        {"removed", [](const std::filesystem::path& f) { std::filesystem::remove(f); }, false, 1, 0, u""},
        {"loaded with a forced encoding", [](const std::filesystem::path&) {}, true, 0, 1, u"1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string file = "pre" + std::to_string(n++) + ".ini";
        const std::u16string name = Put(file, "[S]\nk=1\n");
        ASSERT_EQ(PrefetchElsewhere(name), 0);
        c.After(File(file));
        ForcedAnsi forced;
        IniProbe plain;
        IniProbe& ini = c.Forced ? forced : plain;
        EXPECT_EQ(DecodesOf([&] { EXPECT_EQ(ini.Load_File(name), c.Result); }), c.Decodes);
        EXPECT_EQ(ini.Read_Value(u"S", u"k"), c.Value);
        // Whatever the first load made of it, the next one parses the file afresh.
        WriteBytes(File(file), "[S]\nk=1\n");
        IniProbe next;
        EXPECT_EQ(DecodesOf([&] { EXPECT_EQ(next.Load_File(name), 0); }), 1u);
        EXPECT_EQ(next.Read_Value(u"S", u"k"), u"1");
    }
}

// A file read twice is parsed ahead for both loads: the second takes the
// parse too, again only for the very bytes it was made of.
TEST_F(IniPrefetch, AFileReadTwiceIsParsedAheadForBothLoads) {
    struct Case {
        const char* What;
        std::function<void(const std::filesystem::path&, const std::u16string&)> Between;  // the two loads
        std::uint64_t SecondDecodes;
        const char16_t* SecondValue;
    } cases[] = {
        {"unchanged", [](const std::filesystem::path&, const std::u16string&) {}, 0, u"1"},
        {"rewritten with the same size",
         [](const std::filesystem::path& f, const std::u16string&) { WriteBytes(f, "[S]\nk=2\n"); }, 1, u"2"},
        {"rewritten, loaded and written back",
         [](const std::filesystem::path& f, const std::u16string& name) {
             WriteBytes(f, "[S]\nk=2\n");
             IniProbe other;
             ASSERT_EQ(other.Load_File(name), 0);
             WriteBytes(f, "[S]\nk=1\n");
         },
         1, u"1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string file = "twice" + std::to_string(n++) + ".ini";
        const std::u16string name = Put(file, "[S]\nk=1\n");
        ASSERT_EQ(PrefetchElsewhere(name, true), 0);
        NoAutoSave first;
        EXPECT_EQ(DecodesOf([&] { ASSERT_EQ(first.Load_File(name), 0); }), 0u);
        // What the first load changes in memory stays its own.
        ASSERT_EQ(first.Write_Value(u"S", u"k", u"9"), 0);
        c.Between(File(file), name);
        IniProbe second;
        EXPECT_EQ(DecodesOf([&] { ASSERT_EQ(second.Load_File(name), 0); }), c.SecondDecodes);
        EXPECT_EQ(second.Read_Value(u"S", u"k"), c.SecondValue);
        EXPECT_EQ(second.Get_FileName(), name);
    }
}

TEST_F(IniPrefetch, ATakenDocumentEqualsADecodedOneAndSavesAlike) {
    int n = 0;
    for (const std::string& bytes : kDocuments) {
        SCOPED_TRACE(n);
        const std::string file = "same" + std::to_string(n++) + ".ini";
        const std::u16string name = Put(file, bytes);
        NoAutoSave decoded;
        ASSERT_EQ(decoded.Load_File(name), 0);
        ASSERT_EQ(PrefetchElsewhere(name), 0);
        NoAutoSave taken;
        ASSERT_EQ(DecodesOf([&] { ASSERT_EQ(taken.Load_File(name), 0); }), 0u);
        EXPECT_EQ(Dump(taken), Dump(decoded));
        EXPECT_EQ(taken.Get_FileName(), name);
        // Each writes the first key of the last section that has one, and
        // saves as a decoded one does.
        for (std::size_t i = decoded.SectionCount(); i-- > 0;) {
            const std::u16string section = decoded.Section(i).m_Name;
            std::vector<std::u16string> keys;
            decoded.Get_SectionKeys(section, keys);
            if (keys.empty()) continue;
            ASSERT_EQ(decoded.Write_Value(section, keys[0], u"new"), 0);
            ASSERT_EQ(taken.Write_Value(section, keys[0], u"new"), 0);
            EXPECT_EQ(taken.Read_Value(section, keys[0]), u"new");
            break;
        }
        ASSERT_EQ(decoded.Save_FileAs(Name(file + ".decoded")), 0);
        ASSERT_EQ(taken.Save_FileAs(Name(file + ".taken")), 0);
        EXPECT_EQ(ReadBytes(File(file + ".taken")), ReadBytes(File(file + ".decoded")));
    }
}

// What a reader made of the document it read ahead goes with that very
// document, to the one load that takes it.
TEST_F(IniPrefetch, AnAttachmentReachesOnlyTheLoadThatTakesItsDocument) {
    struct Made : REGINI_MGR::CDocumentAttachment {
        explicit Made(int v) : Value(v) {}
        int Value;
    };
    auto attached = [](IniProbe& ini) {
        const std::unique_ptr<REGINI_MGR::CDocumentAttachment> a = ini.Take_Attachment();
        auto* made = dynamic_cast<Made*>(a.get());
        return made ? made->Value : 0;
    };
    struct Case {
        const char* What;
        std::function<void(const std::filesystem::path&, const std::u16string&)> BeforeLoad;  // after the offer
        std::uint64_t Decodes;
        int Taken;
    } cases[] = {
        {"untouched", nullptr, 0, 7},
        {"the file changed",
         [](const std::filesystem::path& f, const std::u16string&) { WriteBytes(f, "[S]\nk=2\n"); }, 1, 0},
        {"a later prefetch of the name",
         [](const std::filesystem::path&, const std::u16string& n) { ASSERT_EQ(REGINI_MGR::Prefetch_Document(n), 0); },
         0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string file = "attach" + std::to_string(n++) + ".ini";
        const std::u16string name = Put(file, "[S]\nk=1\n");
        IniProbe reader;
        ASSERT_EQ(reader.Read_Ahead(name), 0);
        EXPECT_EQ(reader.Read_Value(u"S", u"k"), u"1");
        // Not offered yet: a load in between parses the file itself.
        IniProbe early;
        EXPECT_EQ(DecodesOf([&] { ASSERT_EQ(early.Load_File(name), 0); }), 1u);
        EXPECT_EQ(attached(early), 0);
        EXPECT_TRUE(reader.Offer_ReadAhead(std::make_unique<Made>(7)));
        EXPECT_EQ(reader.SectionCount(), 0u);  // the document went with the offer
        EXPECT_FALSE(reader.Offer_ReadAhead(std::make_unique<Made>(8)));
        if (c.BeforeLoad) c.BeforeLoad(File(file), name);
        IniProbe load;
        EXPECT_EQ(DecodesOf([&] { ASSERT_EQ(load.Load_File(name), 0); }), c.Decodes);
        EXPECT_EQ(load.Read_Value(u"S", u"k"), c.BeforeLoad && c.Decodes ? u"2" : u"1");
        EXPECT_EQ(attached(load), c.Taken);
        EXPECT_EQ(attached(load), 0);  // once
        IniProbe next;
        ASSERT_EQ(next.Load_File(name), 0);
        EXPECT_EQ(attached(next), 0);
    }
    // Nothing read ahead, or a file that failed, offers nothing.
    IniProbe none;
    EXPECT_FALSE(none.Offer_ReadAhead(std::make_unique<Made>(1)));
    IniProbe failed;
    EXPECT_EQ(failed.Read_Ahead(Name("missing.ini")), 1);
    EXPECT_FALSE(failed.Offer_ReadAhead(std::make_unique<Made>(1)));
}

TEST_F(IniPrefetch, ThePrefetchingManagerKeepsItsDocumentWhenAsked) {
    const std::u16string name = Put("keep.ini", "[S]\nk=1\n");
    IniProbe keeper;
    ASSERT_EQ(keeper.Prefetch_File(name), 0);
    EXPECT_EQ(keeper.Read_Value(u"S", u"k"), u"1");
    IniProbe giver;
    ASSERT_EQ(giver.Prefetch_File(name, false), 0);  // the newer offer stands
    EXPECT_EQ(giver.SectionCount(), 0u);
    EXPECT_EQ(keeper.Read_Value(u"S", u"k"), u"1");
    IniProbe taker;
    EXPECT_EQ(DecodesOf([&] { ASSERT_EQ(taker.Load_File(name), 0); }), 0u);
    EXPECT_EQ(taker.Read_Value(u"S", u"k"), u"1");
    // A file that fails leaves nothing behind, and says why as a load does.
    const std::u16string bad = Put("badpre.ini", "\xEF\xBB\xBF[S]\nk=\xC3\n");
    EXPECT_EQ(REGINI_MGR::Prefetch_Document(bad), 5);
    EXPECT_EQ(REGINI_MGR::Prefetch_Document(Name("missing.ini")), 1);
    IniProbe failing;
    EXPECT_EQ(DecodesOf([&] { EXPECT_EQ(failing.Load_File(bad), 5); }), 1u);
}

}  // namespace
