// The look of a window as a user reads it: every caption that shows is
// measured with the font it is drawn in and must fit its label, and its
// letters must lie on a plain part of the picture beneath it, inside what
// holds it. A caption cut by its label, one that runs over a frame, a glyph
// or a button's edge, or one placed off its page is a fault; each is told as
// one line naming the control, its text and the pixels.
#pragma once

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/testing.h"
#include "platform/vcl/vcl.h"
#include "platform/win/text.h"
#include "tests/support/render_compare.h"

namespace velquin::test {

// Neighbouring pixels of a plain backdrop differ by at most this much in any
// channel: a gradient passes, a frame line, a glyph or an edge does not.
inline constexpr int kPlainStep = 24;

struct ShownLabel {
    TLabel* label = nullptr;
    QRect box;  // in the form's client pixels
};

inline QRect FormRect(TControl* control, TForm* form) {
    const TPoint at = control->ClientToScreen(TPoint{0, 0});
    const TPoint origin = form->ClientToScreen(TPoint{0, 0});
    return QRect(at.X - origin.X, at.Y - origin.Y, control->Width, control->Height);
}

inline void CollectShownLabels(TComponent* root, std::vector<ShownLabel>& out, TForm* form) {
    for (int i = 0; i < root->ComponentCount(); ++i) {
        TComponent* c = root->Components(i);
        if (auto* label = dynamic_cast<TLabel*>(c); label && label->Showing() && !label->DisplayText().empty())
            out.push_back({label, FormRect(label, form)});
        CollectShownLabels(c, out, form);
    }
}

// Where the label's letters fall, in the label's own pixels, drawn as it
// draws them but without its clip; null when nothing is inked.
inline QRect InkOf(TLabel* label) {
    const int w = label->Width, h = label->Height;
    const int pad = 200;
    QImage ink(w + 2 * pad, h + 2 * pad, QImage::Format_ARGB32);
    ink.fill(Qt::transparent);
    {
        QPainter p(&ink);
        p.setFont(label->Font->ToQFont());
        p.setPen(Qt::black);
        int flags = label->WordWrap ? Qt::TextWordWrap : 0;
        flags |= label->Alignment == taCenter       ? Qt::AlignHCenter
                 : label->Alignment == taRightJustify ? Qt::AlignRight
                                                      : Qt::AlignLeft;
        flags |= label->Layout == tlCenter ? Qt::AlignVCenter : label->Layout == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
        p.drawText(QRect(pad, pad, w, h), flags | Qt::TextDontClip, QString::fromStdU16String(label->DisplayText()));
    }
    int left = ink.width(), top = ink.height(), right = -1, bottom = -1;
    for (int y = 0; y < ink.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(ink.constScanLine(y));
        for (int x = 0; x < ink.width(); ++x)
            if (qAlpha(line[x]) > 40) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0) return QRect();
    return QRect(QPoint(left - pad, top - pad), QPoint(right - pad, bottom - pad));
}

// The text's extent as the label lays it out: its widest line and the
// height of its lines (wrapped at the label's width when it wraps).
inline QSize TextExtent(TLabel* label) {
    const QFontMetrics metrics(label->Font->ToQFont());
    const QString text = QString::fromStdU16String(label->DisplayText());
    if (label->WordWrap)
        return metrics.boundingRect(QRect(0, 0, label->Width, 100000), Qt::TextWordWrap, text).size();
    return metrics.boundingRect(QRect(0, 0, 100000, 100000), 0, text).size();
}

// Whether a wrapped caption leaves the last word of a paragraph alone on its
// last line.
inline bool LeavesAWordAlone(TLabel* label) {
    if (!label->WordWrap) return false;
    for (const QString& paragraph : QString::fromStdU16String(label->DisplayText()).split(u'\n')) {
        // A paragraph with no blank to break at is one name (a path, which
        // breaks only after its separators): its last piece stands alone.
        if (!paragraph.trimmed().contains(u' ')) continue;
        QTextLayout layout(paragraph.trimmed(), label->Font->ToQFont());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine last;
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label->Width);
            last = line;
            ++lines;
        }
        layout.endLayout();
        if (lines > 1 && !layout.text().mid(last.textStart(), last.textLength()).trimmed().contains(u' ')) return true;
    }
    return false;
}

inline std::string Describe(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The first place in the box where two neighbouring pixels of the backdrop
// differ by more than a plain picture does; null when the box is plain.
inline QPoint EdgeIn(const QImage& backdrop, const QRect& box) {
    auto step = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    };
    const QRect r = box.intersected(backdrop.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = backdrop.pixel(x, y);
            if (x < r.right() && step(p, backdrop.pixel(x + 1, y)) > kPlainStep) return QPoint(x, y);
            if (y < r.bottom() && step(p, backdrop.pixel(x, y + 1)) > kPlainStep) return QPoint(x, y);
        }
    return QPoint(-1, -1);
}

// The captions are laid out for the fonts that scripts/install-deps.sh
// installs (fonts-dejavu-core): the languages' Tahoma is drawn in DejaVu
// Sans. Measured in another face every width would differ.
inline constexpr char kDesignFace[] = "DejaVu Sans";

// Every fault of the form as it shows now, each line prefixed with where.
inline std::vector<std::string> CaptionFaults(TForm* form, const std::string& where) {
    std::vector<std::string> faults;
    const std::string face = QFontInfo(QFont(QStringLiteral("Tahoma"))).family().toStdString();
    if (face != kDesignFace)
        faults.push_back(where + ": Tahoma is drawn in " + face + ", not in " + kDesignFace +
                         " (fonts-dejavu-core) as the captions' places are laid out for");
    std::vector<ShownLabel> shown;
    CollectShownLabels(form, shown, form);
    // The window as it looks without its captions: what the letters lie on.
    for (const ShownLabel& s : shown) s.label->Visible = false;
    const QImage backdrop = vcl::test::Render(form);
    for (const ShownLabel& s : shown) s.label->Visible = true;

    std::vector<std::pair<QRect, TLabel*>> inks;
    for (const ShownLabel& s : shown) {
        TLabel* label = s.label;
        const std::string name = where + ": " + win::ToUtf8(label->Name()) + " \"" + win::ToUtf8(label->DisplayText()) + "\"";
        const QSize extent = TextExtent(label);
        if (extent.width() > label->Width || extent.height() > label->Height)
            faults.push_back(name + ": the text is " + std::to_string(extent.width()) + "x" +
                             std::to_string(extent.height()) + " px, its label " + std::to_string(label->Width()) +
                             "x" + std::to_string(label->Height()));
        if (LeavesAWordAlone(label)) faults.push_back(name + ": its last line holds one word alone");
        // Inside every control that holds it, up to the window.
        for (TControl* holder = label->Parent(); holder; holder = holder->Parent()) {
            const QRect inside = holder == form ? QRect(0, 0, form->ClientWidth, form->ClientHeight)
                                                : FormRect(holder, form);
            if (!inside.contains(s.box)) {
                faults.push_back(name + ": the label at " + Describe(s.box) + " leaves " +
                                 win::ToUtf8(holder->Name()) + " at " + Describe(inside));
                break;
            }
        }
        const QRect ink = InkOf(label);
        if (ink.isNull()) continue;
        const QRect letters = ink.translated(s.box.topLeft());
        inks.emplace_back(letters, label);
        // An opaque label paints its whole box over what lies below.
        const QRect lies = label->Transparent ? letters.adjusted(-1, -1, 1, 1) : s.box;
        const QPoint edge = EdgeIn(backdrop, lies);
        if (edge.x() >= 0)
            faults.push_back(name + ": the letters at " + Describe(letters) +
                             " lie over an edge of the picture below at " + std::to_string(edge.x()) + "," +
                             std::to_string(edge.y()));
    }
    for (std::size_t i = 0; i < inks.size(); ++i)
        for (std::size_t j = i + 1; j < inks.size(); ++j)
            if (inks[i].first.intersects(inks[j].first))
                faults.push_back(where + ": the letters of " + win::ToUtf8(inks[i].second->Name()) + " and " +
                                 win::ToUtf8(inks[j].second->Name()) + " overlap");
    return faults;
}

// The window's corners: where no picture of it draws (a rounded background's
// corner), the window must be cut away, or its own colour shows there as a
// square over what lies below.
inline std::vector<std::string> CornerFaults(TForm* form, const std::string& where) {
    std::vector<std::string> faults;
    Application->ProcessMessages();  // the shape follows the drawing once the events are done
    const QRegion shape = form->Widget()->mask();
    const int w = form->ClientWidth, h = form->ClientHeight;
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)}) {
        if (!shape.isEmpty() && !shape.contains(corner)) continue;
        bool drawn = false;
        for (int i = 0; i < form->ComponentCount() && !drawn; ++i) {
            auto* image = dynamic_cast<TImage*>(form->Components(i));
            if (!image || !image->Showing() || !image->Picture->Graphic()) continue;
            const QRect box = FormRect(image, form);
            if (!box.contains(corner)) continue;
            const QImage face = image->Picture->Graphic()->StraightImage();
            const QPoint at = corner - box.topLeft();
            drawn = face.valid(at) && qAlpha(face.pixel(at)) >= 128;
        }
        if (!drawn)
            faults.push_back(where + ": the window shows its own colour at its corner " + std::to_string(corner.x()) +
                             "," + std::to_string(corner.y()) + ", where no picture of it draws");
    }
    return faults;
}

// The looks of a run: each form saved as NAME.png in the folder, held
// against its reference (render_compare.h) and its faults gathered, told all
// at once at the end.
class LooksLog {
public:
    explicit LooksLog(std::filesystem::path folder) : m_Folder(std::move(folder)) {
        std::filesystem::create_directories(m_Folder);
    }
    void Look(TForm* form, const std::string& name) {
        const QImage render = vcl::test::Render(form);
        if (render.isNull() || !render.save(QString::fromStdString((m_Folder / (name + ".png")).string()), "PNG"))
            m_Faults.push_back(name + ": not drawn");
        else if (auto fault = CheckAgainstReference(render, name, m_Folder)) {
            m_Faults.push_back(std::move(*fault));
            m_ReferencesDiffer = true;
        }
        for (std::string& f : CaptionFaults(form, name)) m_Faults.push_back(std::move(f));
        for (std::string& f : CornerFaults(form, name)) m_Faults.push_back(std::move(f));
    }
    // Faults of the caller's own checks, told with the rest.
    void Add(std::vector<std::string> faults) {
        for (std::string& f : faults) m_Faults.push_back(std::move(f));
    }
    bool Clean() const { return m_Faults.empty(); }
    std::string Report() const {
        std::string all = std::to_string(m_Faults.size()) + " faults:\n";
        for (const std::string& f : m_Faults) all += f + "\n";
        if (m_ReferencesDiffer) all += RecordAdvice() + "\n";
        return all;
    }

private:
    std::filesystem::path m_Folder;
    std::vector<std::string> m_Faults;
    bool m_ReferencesDiffer = false;
};

}  // namespace velquin::test
