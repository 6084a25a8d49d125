// The components that a skin adds to a form at run time, and their stacking.
#include <memory>

#include "platform/vcl/vcl.h"
#include "platform/win/debug.h"
#include "platform/win/text.h"
#include "shared/skins/picture_cache.h"
#include "shared/skins/skin_mgr.h"

namespace SKIN_MGR {

namespace {

// Builds the extra components that a skin section describes and stacks them on their form.
// Create_PadComponents filters the section's entries and passes them on one by one;
// Create_PadComponent finds form and parent, checks the names, creates the object and fills it by
// kind. Until the last step a smart pointer holds the object, so an early return or an exception
// discards it; after that the form owns it. Set_PadComponentOrder finds components by name, so it
// has to run after creation. Most refusals are logged here and end only the entry concerned.
void LogSkipped(const CComponentSkin& e, const std::u16string& why) {
    std::u16string line(u"***** Skin component not created: ");
    line.append(e.m_ComponentName).append(u" in ").append(e.m_SectionName).append(u" (").append(why).append(u")");
    OutputDebugStringW(line.c_str());
}

// Component names must be unique per owner, so the owner is the one to ask.
bool UsedOn(TComponent* owner, const std::u16string& name) { return owner->FindComponent(name) != nullptr; }

// The names a component and its pages will take; the class library would
// raise on a bad or taken one and leave the component half made.
bool NamesUsable(const CComponentSkin& e, TCustomForm* form) {
    // The comma operator logs first and then yields false as the result.
    if (!IsValidIdent(e.m_ComponentName)) return LogSkipped(e, u"invalid name"), false;
    if (UsedOn(form, e.m_ComponentName)) return LogSkipped(e, u"name already used on the form"), false;
    // Only the two paged kinds create further named components, so the others are done here.
    if (e.m_ComponentType != SKIN_TYPE_NOTEBOOKPAD && e.m_ComponentType != SKIN_TYPE_PAGECONTROLPAD) return true;
    for (std::size_t i = 0; i < e.m_PageNames.size(); ++i) {
        const std::u16string& page = e.m_PageNames[i];
        if (!IsValidIdent(page)) return LogSkipped(e, u"invalid page name " + page), false;
        // Compares with the earlier pages only, so each pair is tested once.
        for (std::size_t j = 0; j < i; ++j)
            if (win::EqualsNoCase(e.m_PageNames[j], page)) return LogSkipped(e, u"page name twice " + page), false;
        // Tab sheets are owned by the form and share its names; notebook pages belong to the
        // notebook and need to differ only among themselves. The component's own name is compared
        // separately because it isn't on the form yet.
        if (e.m_ComponentType == SKIN_TYPE_PAGECONTROLPAD &&
            (UsedOn(form, page) || win::EqualsNoCase(page, e.m_ComponentName)))
            return LogSkipped(e, u"page name already used on the form " + page), false;
    }
    return true;
}

// The form is passed as owner, but the caller's pointer may still delete the object, which then
// leaves the form's list. An unknown kind gives null.
std::unique_ptr<TComponent> CreateOfKind(int kind, TCustomForm* form) {
    switch (kind) {
        case SKIN_TYPE_IMAGEPAD: return std::make_unique<TImage>(form);
        case SKIN_TYPE_LABELPAD:
        case SKIN_TYPE_LABELURLPAD: return std::make_unique<TLabel>(form);
        case SKIN_TYPE_NOTEBOOKPAD: return std::make_unique<TNotebook>(form);
        case SKIN_TYPE_PAGECONTROLPAD: return std::make_unique<TPageControl>(form);
        case SKIN_TYPE_SHAPEPAD: return std::make_unique<TShape>(form);
        case SKIN_TYPE_MENUITEMPAD: return std::make_unique<TMenuItem>(form);
        default: return nullptr;
    }
}

void SetPosition(TControl* c, const CComponentSkin& e) { Set_ControlBounds(c, {e.m_Left, e.m_Top, e.m_Width, e.m_Height}); }

}  // namespace

// Finds only forms that Application owns; a component of that name that is no form gives null.
TCustomForm* CSkinMgr::Find_Form(std::u16string formName) {
    if (formName.empty()) return nullptr;
    return dynamic_cast<TCustomForm*>(Application->FindComponent(formName));
}

// Looks on the form first, then among the components owned by its direct child controls. This is
// how a later entry can name a notebook page as its parent; deeper levels aren't searched.
TComponent* CSkinMgr::Find_Control(TCustomForm* form, std::u16string name) {
    if (name.empty()) return nullptr;
    if (TComponent* c = form->FindComponent(name)) return c;
    for (int i = 0; i < form->ControlCount(); ++i)
        if (TComponent* c = form->Controls(i)->FindComponent(name)) return c;
    return nullptr;
}

void CSkinMgr::Create_PadComponents(std::u16string skinRoot, std::u16string skinName, std::u16string sectionName) {
    CSkin* skin = Find_Skin(skinName);
    if (!skin) return;
    std::vector<CComponentSkin*> entries;
    if (skin->Get_PadComponentSkins(sectionName, entries) != 0) return;
    // Store order matters: an entry that serves as parent must come before the entries placed on
    // it.
    for (const CComponentSkin* e : entries) {
        if (!e) continue;
        // A menu item has no bounds; the other kinds need all four, or the entry is passed over
        // without a log line.
        if (e->m_ComponentType == SKIN_TYPE_MENUITEMPAD ||
            (e->m_Left != -1 && e->m_Top != -1 && e->m_Width != -1 && e->m_Height != -1))
            Create_PadComponent(e, skinRoot, skinName, sectionName);
    }
}

void CSkinMgr::Create_PadComponent(const CComponentSkin* entry, std::u16string skinRoot, std::u16string skinName,
                                   std::u16string) {
    const CComponentSkin& e = *entry;
    TCustomForm* form = Find_Form(e.m_PadFormName);
    if (!form) {
        if (!e.m_PadFormName.empty()) LogSkipped(e, u"no form " + e.m_PadFormName);
        return;
    }
    const bool menuItem = e.m_ComponentType == SKIN_TYPE_MENUITEMPAD;
    TComponent* parentComponent = Find_Control(form, e.m_PadParentName);
    // A parent name that isn't found falls back to the form itself.
    TWinControl* parent = form;
    // A menu item's parent may be a popup menu, which is no window control, so the cast would
    // wrongly refuse it.
    if (parentComponent && !menuItem) {
        parent = dynamic_cast<TWinControl*>(parentComponent);
        if (!parent) return LogSkipped(e, u"parent " + e.m_PadParentName + u" can't hold controls");
    }
    if (!NamesUsable(e, form)) return;
    std::unique_ptr<TComponent> made = CreateOfKind(e.m_ComponentType, form);
    if (!made) return;

    try {
        made->Name = e.m_ComponentName;
        auto* control = dynamic_cast<TControl*>(made.get());
        // Null for a menu item, which is no control and has no Parent.
        if (control) control->Parent = parent;

        switch (e.m_ComponentType) {
            case SKIN_TYPE_IMAGEPAD: {
                std::u16string path;
                // The last usable file wins, so the preference is 3, 4, 2, 1: with files 1 and 4
                // set, 4 is shown. A refused path comes back empty and doesn't displace an earlier
                // one.
                for (const std::u16string* file : {&e.m_ImageFile1, &e.m_ImageFile2, &e.m_ImageFile4, &e.m_ImageFile3})
                    if (!file->empty())
                        if (std::u16string p = Make_SkinFilePath(skinRoot, skinName, *file); !p.empty()) path = p;
                if (path.empty()) return;  // discarded
                auto* image = static_cast<TImage*>(control);
                // Off before loading, or the picture's size would compete with the entry's bounds.
                image->AutoSize = false;
                // A file that can't be read leaves the new image empty; the cache logs it.
                PictureCache().Load(image, path);
                SetPosition(image, e);
                image->BringToFront();
                break;
            }
            case SKIN_TYPE_LABELPAD:
            case SKIN_TYPE_LABELURLPAD: {
                if (e.m_Text.empty()) return;
                auto* label = static_cast<TLabel*>(control);
                label->AutoSize = false;
                label->Caption = e.m_Text;
                SetPosition(label, e);
                label->BringToFront();
                break;
            }
            case SKIN_TYPE_NOTEBOOKPAD: {
                if (e.m_PageNames.empty()) return;
                auto* notebook = static_cast<TNotebook*>(control);
                SetPosition(notebook, e);
                notebook->BringToFront();
                notebook->DoubleBuffered = true;
                // A new notebook brings a default page, which would otherwise stand before the
                // skin's own.
                notebook->Pages->Clear();
                for (const std::u16string& page : e.m_PageNames) notebook->Pages->Add(page);
                // Adding a page string creates a page object owned by the notebook. It gets its
                // caption as Name here, so that Find_Control can find it as a parent.
                for (int i = 0; i < notebook->ComponentCount(); ++i) {
                    TComponent* c = notebook->Components(i);
                    auto* page = dynamic_cast<TControl*>(c);
                    if (!page || c->ClassName() != u"TPage") continue;
                    for (const std::u16string& pageName : e.m_PageNames)
                        if (page->Caption() == pageName) page->Name = pageName;
                }
                notebook->PageIndex = 0;
                break;
            }
            case SKIN_TYPE_PAGECONTROLPAD: {
                if (e.m_PageNames.empty()) return;
                auto* pages = static_cast<TPageControl*>(control);
                SetPosition(pages, e);
                pages->BringToFront();
                pages->DoubleBuffered = true;
                for (const std::u16string& pageName : e.m_PageNames) {
                    // Owned by the form, not by the smart pointer, so the handler below has to
                    // delete the sheets itself.
                    auto* sheet = new TTabSheet(form);
                    sheet->Name = pageName;
                    sheet->Caption = pageName;
                    sheet->TabVisible = false;
                    sheet->Parent = pages;
                }
                pages->TabIndex = 0;
                break;
            }
            case SKIN_TYPE_SHAPEPAD: {
                auto* shape = static_cast<TShape*>(control);
                shape->Brush->Color = RGB_To_Color(e.m_BrushColor);
                // An unset figure (255) or one past the circle keeps the rectangle.
                if (int figure = e.m_ShapeType & 0xFF; figure <= stCircle) shape->Shape = TShapeType(figure);
                SetPosition(shape, e);
                shape->BringToFront();
                break;
            }
            case SKIN_TYPE_MENUITEMPAD: {
                auto* item = static_cast<TMenuItem*>(made.get());
                item->Caption = e.m_Text;
                // ClassName must match exactly, which makes the static cast valid. With another
                // parent the item is kept by the form but joins no menu.
                if (parentComponent && parentComponent->ClassName() == u"TPopupMenu")
                    static_cast<TPopupMenu*>(parentComponent)->Items->Add(item);
                break;
            }
        }
    } catch (const Exception& error) {
        // Nothing half made stays on the form; the next entries still run.
        LogSkipped(e, error.Message());
        // NamesUsable found these names free, so a sheet found now was made by this call. Pages
        // not reached before the exception find nothing.
        if (e.m_ComponentType == SKIN_TYPE_PAGECONTROLPAD)
            for (const std::u16string& pageName : e.m_PageNames)
                if (TComponent* sheet = form->FindComponent(pageName); dynamic_cast<TTabSheet*>(sheet)) delete sheet;
        return;
    }
    made.release();  // the form owns it
}

void CSkinMgr::Set_PadComponentOrder(TForm* form, std::u16string, std::u16string skinName, std::u16string sectionName) {
    CSkin* skin = Find_Skin(skinName);
    if (!skin) return;
    std::vector<CComponentSkin*> order;
    if (skin->Get_PadComponentSkins(sectionName, order) != 0) return;
    // This exchange fixes the order of equal keys; the skins rely on it.
    const std::size_t n = order.size();
    // Sorts by falling index. Equal keys can change places: 1a, 1b, 2 ends as 2, 1b, 1a, where a
    // stable sort would give 2, 1a, 1b and so another stacking.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (order[i]->m_PadIndex > order[j]->m_PadIndex) std::swap(order[i], order[j]);
    // Each control goes in front of those before it, so the lowest positive index ends on top.
    // Entries with 0 or less keep their place.
    for (const CComponentSkin* e : order) {
        if (e->m_PadIndex <= 0) continue;
        TComponent* c = form->FindComponent(e->m_ComponentName);
        if (!c || c->ClassName() == u"TMenuItem") continue;
        if (auto* control = dynamic_cast<TControl*>(c)) control->BringToFront();
    }
}

}  // namespace SKIN_MGR
