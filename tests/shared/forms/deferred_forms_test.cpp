// Forms made at their first need: made once, into their variable, wired,
// and in the place among the application's components that they would have
// had at start, whatever order they are needed in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/testing.h"
#include "platform/vcl/vcl.h"
#include "platform/win/text.h"
#include "shared/forms/deferred_forms.h"

namespace {

using SHARED_FORMS::Defer_Form;
using SHARED_FORMS::Need_Form;

// Drives the deferral registry through three probe forms that differ only in their template
// number. SetUp makes a main form and registers the three; the fixture's tests then ask for them
// by variable or by name and look at the variable, the count in g_Made and the order of
// Application's components. The variables, the count and Application outlive a test, so TearDown
// drops the registrations and deletes the forms, and SetUp sets the count back to zero. The last
// test needs none of this and moves plain components within an owner of its own.
int g_Made = 0;

// Each N yields a class with its own s_Form, so three forms can wait side by side.
template <int N>
class TProbeForm : public TForm {
public:
    explicit TProbeForm(TComponent* owner) : TForm(owner) {
        Name = win::Format(u"Probe%d", N);
        ++g_Made;
    }
    // Clears the variable only if it points at this very object. Deleting through s_Form therefore
    // leaves null behind, which a later delete accepts and a new Defer_Form can start from.
    ~TProbeForm() override {
        if (s_Form == this) s_Form = nullptr;
    }
    static TProbeForm* s_Form;
    int m_Wired = 0;
};
template <int N>
TProbeForm<N>* TProbeForm<N>::s_Form = nullptr;

using TFirst = TProbeForm<1>;
using TSecond = TProbeForm<2>;
using TThird = TProbeForm<3>;

class DeferredFormsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        g_Made = 0;
        // What the program made at start, then its deferred forms.
        Application->CreateForm(main);
        main->Name = u"MainProbe";
        // Only this registration carries a wiring function, so m_Wired shows both that it ran and
        // that it ran once.
        Defer_Form(TFirst::s_Form, u"Probe1", +[](TFirst* f) { ++f->m_Wired; });
        Defer_Form(TSecond::s_Form, u"Probe2");
        Defer_Form(TThird::s_Form, u"Probe3");
    }
    void TearDown() override {
        // The registrations go first, so none is left waiting on a variable when the next test
        // registers the same three again.
        SHARED_FORMS::Drop_DeferredForms();
        delete TThird::s_Form;
        delete TSecond::s_Form;
        delete TFirst::s_Form;
        delete later;
        delete main;
        vcl::test::Reset();
    }
    static std::vector<std::u16string> Names() {
        std::vector<std::u16string> names;
        for (int i = 0; i < Application->ComponentCount(); ++i) names.push_back(Application->Components(i)->Name());
        return names;
    }

    TForm* main = nullptr;
    TComponent* later = nullptr;
};

TEST_F(DeferredFormsTest, NothingIsMadeUntilItsFirstNeedAndThenOnce) {
    EXPECT_EQ(g_Made, 0);
    EXPECT_EQ(TFirst::s_Form, nullptr);
    // The address of the variable identifies the registration: null in the variable alone can't
    // tell a form still waiting from one already gone.
    EXPECT_TRUE(SHARED_FORMS::Is_Waiting(&TFirst::s_Form));
    EXPECT_EQ(Application->MainForm(), main) << "a form made later never becomes the main form";

    TFirst* first = Need_Form(TFirst::s_Form);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, TFirst::s_Form);
    EXPECT_EQ(first->Owner(), Application);
    EXPECT_EQ(first->m_Wired, 1);
    EXPECT_EQ(Need_Form(TFirst::s_Form), first);
    EXPECT_EQ(SHARED_FORMS::Need_Form(u"Probe1"), first);
    EXPECT_EQ(g_Made, 1);
    EXPECT_EQ(first->m_Wired, 1);
    EXPECT_FALSE(SHARED_FORMS::Is_Waiting(&TFirst::s_Form));
    EXPECT_EQ(Application->MainForm(), main);

    // One that went is not made again.
    delete first;
    // The destructor has set the variable to null, and the registration was used up by the first
    // need, so null comes back and the count stays at 1.
    EXPECT_EQ(Need_Form(TFirst::s_Form), nullptr);
    EXPECT_EQ(g_Made, 1);
}

TEST_F(DeferredFormsTest, EachFormTakesItsStartPlaceWhateverTheOrderOfNeed) {
    // With {3, 1, 2}, plain appending would give MainProbe, Later, Probe3, Probe1, Probe2; the
    // expected list is the same for all four orders.
    const std::vector<std::vector<int>> orders = {{3, 1, 2}, {2, 3, 1}, {1, 2, 3}, {3, 2, 1}};
    for (const std::vector<int>& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        // A component made after the start stays after the deferred forms.
        later = new TComponent(Application);
        later->Name = u"Later";
        for (int n : order) {
            if (n == 1) Need_Form(TFirst::s_Form);
            // Asked for by name while the other two go through their variables, so both ways in
            // must place a form alike.
            if (n == 2) SHARED_FORMS::Need_Form(u"Probe2");
            if (n == 3) Need_Form(TThird::s_Form);
        }
        EXPECT_EQ(Names(), (std::vector<std::u16string>{u"MainProbe", u"Probe1", u"Probe2", u"Probe3", u"Later"}));
        delete TThird::s_Form;
        delete TSecond::s_Form;
        delete TFirst::s_Form;
        delete later;
        later = nullptr;
        // A form that was made and deleted is not made again, so the next order needs fresh
        // registrations. Those of the last round are dropped in TearDown.
        Defer_Form(TFirst::s_Form, u"Probe1");
        Defer_Form(TSecond::s_Form, u"Probe2");
        Defer_Form(TThird::s_Form, u"Probe3");
    }
}

TEST_F(DeferredFormsTest, MakingAllMakesEveryWaitingFormInItsOrder) {
    // Probe2 exists before the other two, so making the rest has to put one form before it and one
    // after it.
    Need_Form(TSecond::s_Form);
    SHARED_FORMS::Make_DeferredForms();
    EXPECT_EQ(g_Made, 3);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"MainProbe", u"Probe1", u"Probe2", u"Probe3"}));
    SHARED_FORMS::Make_DeferredForms();
    EXPECT_EQ(g_Made, 3);
}

TEST_F(DeferredFormsTest, AFormAlreadyInItsVariableIsNotMadeAgain) {
    TSecond* own = new TSecond(Application);
    TSecond::s_Form = own;
    SHARED_FORMS::Make_DeferredForms();
    EXPECT_EQ(TSecond::s_Form, own);
    // One construction is the test's own and two are Probe1 and Probe3; a second Probe2 would make
    // it 4.
    EXPECT_EQ(g_Made, 3);
    EXPECT_EQ(Application->FindComponent(u"Probe2"), own);
}

TEST_F(DeferredFormsTest, AfterTheDropNothingIsMade) {
    SHARED_FORMS::Drop_DeferredForms();
    EXPECT_EQ(Need_Form(TFirst::s_Form), nullptr);
    EXPECT_EQ(SHARED_FORMS::Need_Form(u"Probe2"), nullptr);
    SHARED_FORMS::Make_DeferredForms();
    EXPECT_EQ(g_Made, 0);
    EXPECT_FALSE(SHARED_FORMS::Is_Waiting(&TThird::s_Form));
}

// Starting from ABC, C to index 0 gives CAB, C to 99 is held at the last place and gives ABC, and
// B to -3 is held at 0 and gives BAC. The pointers in made own nothing: the components belong to
// owner, which frees them.
TEST(ComponentIndex, MovesWithinTheOwnerAndClampsOutOfRange) {
    TComponent owner(nullptr);
    std::vector<TComponent*> made;
    for (const char16_t* name : {u"A", u"B", u"C"}) {
        made.push_back(new TComponent(&owner));
        made.back()->Name = name;
    }
    auto names = [&] {
        std::u16string s;
        for (int i = 0; i < owner.ComponentCount(); ++i) s += owner.Components(i)->Name();
        return s;
    };
    made[2]->SetComponentIndex(0);
    EXPECT_EQ(names(), u"CAB");
    made[2]->SetComponentIndex(99);
    EXPECT_EQ(names(), u"ABC");
    made[1]->SetComponentIndex(-3);
    EXPECT_EQ(names(), u"BAC");
    EXPECT_EQ(made[1]->ComponentIndex(), 0);
}

}  // namespace
