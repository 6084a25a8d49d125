// Loading a skin folder of 18 sections and about 300 entries, and putting
// every picture of it onto the controls of one form.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/heap.h"
#include "platform/vcl/vcl.h"
#include "platform/win/text.h"
#include "shared/skins/picture_cache.h"
#include "shared/skins/skin_mgr.h"

namespace fs = std::filesystem;
using namespace SKIN_MGR;

namespace {

// Writes a throwaway skin folder to disk, then times CSkinMgr reading it and applying its pictures
// to TImage controls. The fixture generates the PNG files and a SkinSetting.ini that refers to
// them, and both kinds of benchmark share it. ApplyAll loads the skin once, makes a control for
// each picture entry and repeats the apply calls, with the process-wide picture cache emptied
// before each pass or kept. main builds the fixture before it initializes the application and runs
// the benchmarks.
const char* const kSections[] = {"AppMain", "Group_Background", "Surround", "Speaker", "Microphone", "ENC",
                                 "ENC_Noise", "AGC", "Boost", "PlayGain", "Magician", "SoundField",
                                 "EQ", "LED", "SettingDlg", "ColorDlg", "InformationDlg", "WarningDlg"};
// Counts the panel and the 16 entries after it: 6 switches, 5 labels and 5 buttons. With the one
// window background, 18 sections give 18 * 17 + 1 = 307 entries.
constexpr int kEntriesPerSection = 17;

// Draws a gradient whose blue channel comes from the seed, so the different seeds passed in give
// different pictures. Alpha runs from 160 to 255 and cannot overflow its byte.
void WritePicture(const fs::path& path, int w, int h, int seed) {
    fs::create_directories(path.parent_path());
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba((x * 255) / w, (y * 255) / h, (seed * 37) & 0xFF, 160 + (x + y) % 96));
    img.save(QString::fromStdString(path.string()), "PNG");
}

// Holds what one apply call needs. The image pointer does not own its control; the form does.
struct Control {
    TImage* image;
    std::u16string section;
    int kind;
};

struct Fixture {
    fs::path root;
    std::u16string skinRoot;
    std::vector<std::u16string> sections;
    int entries = 0;

    // The 217 picture entries share 25 files: 4 button faces, 2 switch states, 18 panels and the
    // background. That repetition is what the cache figures in ApplyAll measure.
    Fixture() {
        char tmpl[] = "/tmp/velquin-skins-bench-XXXXXX";
        root = mkdtemp(tmpl);
        setenv("VELQUIN_SYSTEM_ROOT", root.c_str(), 1);
        fs::path skin = root / "Skin" / "Default";
        skinRoot = win::FromUtf8((root / "Skin").string());
        // Buttons and switches shared across sections, one panel per section,
        // one window background.
        const char* faces[] = {"Normal", "Hover", "Pressed", "Selected"};
        for (int f = 0; f < 4; ++f) WritePicture(skin / "Common" / (std::string("Button_") + faces[f] + ".png"), 48, 48, f);
        WritePicture(skin / "Common" / "Switch_Off.png", 48, 26, 5);
        WritePicture(skin / "Common" / "Switch_On.png", 48, 26, 6);
        WritePicture(skin / "AppMain" / "App_Background.png", 1000, 700, 7);
        std::string ini;
        int s = 0;
        for (const char* section : kSections) {
            sections.push_back(win::FromUtf8(section));
            WritePicture(skin / section / "Panel.png", 400, 300, 10 + s);
            ini += std::string("[") + section + "]\n";
            // The comma keeps the increment under the if, so the extra entry is counted for the
            // first section alone.
            if (s == 0) ini += "Image_App_Background=1, 0, AppMain\\App_Background.png, , , , 0, 0, 1000, 700\n", ++entries;
            ini += std::string("Image_") + section + "_Panel=1, 1, " + section + "\\Panel.png, , , , 10, 60, 400, 300\n";
            ++entries;
            for (int i = 1; i < kEntriesPerSection; ++i, ++entries) {
                std::string n = std::to_string(i);
                switch (i % 3) {
                    case 0:
                        ini += "Image_" + std::string(section) + "_Button" + n +
                               "=1, 1, Common\\Button_Normal.png, Common\\Button_Pressed.png, Common\\Button_Hover.png, "
                               "Common\\Button_Selected.png, " + std::to_string(i * 50) + ", 10, 48, 48\n";
                        break;
                    case 1:
                        ini += "Image2S_" + std::string(section) + "_Switch" + n +
                               "=1, 1, Common\\Switch_Off.png, Common\\Switch_On.png, " + std::to_string(i * 50) + ", 80, -1, -1\n";
                        break;
                    default:
                        ini += "Label_" + std::string(section) + "_Text" + n + "=1, 1, Text " + n +
                               ", FFFFFF, 27B4E8, 808080, 000000, Tahoma, 9, 0, 10, 10, 100, 16\n";
                        break;
                }
            }
            ++s;
        }
        std::ofstream(skin / "SkinSetting.ini") << ini;
    }
    // Runs at program exit, as the fixture is a static. The error_code overload reports a failed
    // removal there instead of throwing from a destructor.
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Fixture& TheFixture() {
    static Fixture f;
    return f;
}

void BM_LoadSkins(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state) {
        CSkinMgr skins;
        if (skins.Load_Skins(f.skinRoot, u"SkinSetting.ini", f.sections, nullptr, 0) != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(skins.m_SkinList.data());
    }
    state.counters["entries"] = f.entries;
}
BENCHMARK(BM_LoadSkins)->Unit(benchmark::kMillisecond);

// One form with a picture control per picture entry; cold: the cache is
// emptied before each pass, warm: it is kept.
void ApplyAll(benchmark::State& state, bool cold) {
    Fixture& f = TheFixture();
    CSkinMgr skins;
    skins.Load_Skins(f.skinRoot, u"SkinSetting.ini", f.sections, nullptr, 0);
    auto form = std::make_unique<TForm>(Application);
    std::vector<Control> controls;
    for (CComponentSkin* e : skins.Find_Skin(u"Default")->m_ComponentSkinList) {
        int kind = e->Get_ComponentType();
        if (kind != SKIN_TYPE_IMAGE && kind != SKIN_TYPE_IMAGE2S) continue;
        auto* image = new TImage(form.get());
        // The apply calls receive the control and its section but no entry name, so the control
        // has to carry the name itself.
        image->Name = e->m_ComponentName;
        image->Parent = form.get();
        controls.push_back({image, e->m_SectionName, kind});
    }
    CPictureCache& cache = PictureCache();
    // Drops what an earlier run left behind. A warm run therefore starts empty too, and its first
    // pass fills the cache for the later ones.
    cache.Clear();
    std::size_t decodes = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            cache.Clear();
            state.ResumeTiming();
        }
        // Decodes() is read as a running count, so the difference belongs to this pass; the
        // counter reports the last pass.
        std::size_t before = cache.Decodes();
        for (const Control& c : controls) {
            if (c.kind == SKIN_TYPE_IMAGE)
                skins.Set_ImageSkin(c.image, 0, f.skinRoot, u"Default", c.section, SKIN_APPLY_ALL);
            else
                skins.Set_ImageStateSkin(c.image, false, f.skinRoot, u"Default", c.section, SKIN_APPLY_ALL);
        }
        decodes = cache.Decodes() - before;
    }
    // What one decoded copy per control would hold, against what is held.
    double unshared = 0;
    // Counts a shared picture once for each control showing it. At 4 bytes a pixel a 48 x 48
    // button is 9,216 bytes, so 90 button controls add 829,440 here even if they share one copy.
    for (const Control& c : controls) unshared += double(c.image->Picture->Graphic()->Image().sizeInBytes());
    state.counters["controls"] = double(controls.size());
    state.counters["decodes_per_pass"] = double(decodes);
    state.counters["decoded_MiB"] = double(cache.Bytes()) / (1 << 20);
    state.counters["unshared_MiB"] = unshared / (1 << 20);
    state.counters["pictures"] = double(cache.Count());
    // Frees the controls, after which the pointers in the list are dead. The figures above must be
    // read before this and before the cache is emptied.
    form.reset();
    cache.Clear();
}
void BM_ApplyPicturesCold(benchmark::State& state) { ApplyAll(state, true); }
void BM_ApplyPicturesWarm(benchmark::State& state) { ApplyAll(state, false); }
BENCHMARK(BM_ApplyPicturesCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyPicturesWarm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    vcl::TuneHeap();
    // The final 0 keeps a platform the caller has already set; otherwise Qt runs without a
    // display. It has to be in place before Qt's GUI application object is created.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Called here so that VELQUIN_SYSTEM_ROOT is set before the application initializes, and so
    // that writing the pictures falls outside every timing.
    TheFixture();
    Application->Initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
