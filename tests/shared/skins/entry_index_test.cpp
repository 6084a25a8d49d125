// The (component, section) index of the skin and language stores: the same
// answers as a walk of the list, in every case the names can take.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "shared/skins/entry_index.h"
#include "shared/skins/skin_mgr.h"

namespace {

struct Entry {
    std::u16string m_ComponentName;
    std::u16string m_SectionName;
};

Entry* Walk(const std::vector<Entry*>& list, const std::u16string& c, const std::u16string& s) {
    for (Entry* e : list)
        if (e->m_ComponentName == c && e->m_SectionName == s) return e;
    return nullptr;
}

TEST(EntryIndex, AnswersAsAWalkOfTheList) {
    // Names whose joins would collide, case variants, empty names, repeats.
    const std::u16string names[] = {u"", u"a", u"A", u"ab", u"b", u"bc", u"c", u"Image_X", u"image_x", u"Image_X "};
    std::vector<std::unique_ptr<Entry>> owned;
    std::vector<Entry*> list;
    SKIN_MGR::CEntryIndex<Entry> index;
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(names) - 1);
    for (int i = 0; i < 300; ++i) {
        owned.push_back(std::make_unique<Entry>(Entry{names[pick(random)], names[pick(random)]}));
        list.push_back(owned.back().get());
        index.Added(list, list.back());
        // Repeated pairs too: the first in list order must win.
        for (const auto& c : names)
            for (const auto& s : names) ASSERT_EQ(index.Find(list, c, s), Walk(list, c, s));
    }
    // A list that grew behind the index's back is still answered right.
    owned.push_back(std::make_unique<Entry>(Entry{u"late", u"S"}));
    list.push_back(owned.back().get());
    EXPECT_EQ(index.Find(list, u"late", u"S"), list.back());
    owned.push_back(std::make_unique<Entry>(Entry{u"later", u"S"}));
    list.push_back(owned.back().get());
    index.Added(list, list.back());
    EXPECT_EQ(index.Find(list, u"late", u"S"), list[list.size() - 2]);
    EXPECT_EQ(index.Find(list, u"later", u"S"), list.back());
}

TEST(EntryIndex, SkinStoreKeepsTheFirstOfAPairAndFindsExactNames) {
    SKIN_MGR::CSkin skin(u"Default");
    EXPECT_EQ(skin.Add_ComponentSkin(u"Image_A", u"IMAGE,1,1,1,1,1,a.png", u"AppMain"), 0);
    EXPECT_EQ(skin.Add_ComponentSkin(u"Image_A", u"IMAGE,2,2,2,2,1,b.png", u"AppMain"), 1);
    EXPECT_EQ(skin.Add_ComponentSkin(u"Image_A", u"IMAGE,3,3,3,3,1,c.png", u"EQ"), 0);
    EXPECT_EQ(skin.Add_ComponentSkin(u"image_a", u"IMAGE,4,4,4,4,1,d.png", u"AppMain"), 0);
    ASSERT_EQ(skin.m_ComponentSkinList.size(), 3u);
    EXPECT_EQ(skin.Find_ComponentSkin(u"Image_A", u"AppMain"), skin.m_ComponentSkinList[0]);
    EXPECT_EQ(skin.Find_ComponentSkin(u"Image_A", u"EQ"), skin.m_ComponentSkinList[1]);
    EXPECT_EQ(skin.Find_ComponentSkin(u"image_a", u"AppMain"), skin.m_ComponentSkinList[2]);
    EXPECT_EQ(skin.Find_ComponentSkin(u"Image_A", u"appmain"), nullptr);
    EXPECT_EQ(skin.Find_ComponentSkin(u"Image_", u"AAppMain"), nullptr);
}

}  // namespace
