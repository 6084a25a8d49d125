/*
 * Renders skin pictures with Qt's painter. DrawPicture makes one image for one state and gives its
 * layers, in their listed order, to a LayerPainter each, so later layers lie over earlier ones.
 * The LayerPainter looks up the layer's keys for the state and runs the routine of its kind; a
 * colour not written for that state is derived by ShiftColor. ContactSheet puts finished images on
 * a labelled grid. Fonts need a Qt application object, so EnsureGui has to run before the first
 * text is drawn.
 */
#include "tools/skin_maker/painter.h"

#include <QConicalGradient>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace velquin::skin_maker {

// Does nothing when the process already has an application object, so it can be called repeatedly.
void EnsureGui() {
    if (QCoreApplication::instance()) return;
    // The offscreen platform needs no display; a platform already chosen in the environment is
    // kept. It must be set before the application is constructed, which reads it.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static, because QGuiApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "velquin-skin-maker";
    static char* argv[] = {name, nullptr};
    // Never destroyed: it has to outlive every QFont of the process.
    new QGuiApplication(argc, argv);
}

namespace {

// Moves the three colour channels the part `t` of the way to `toward` and keeps the alpha of `c`.
// With t = 0.16, a channel of 64 going to 255 becomes 64 + 191 * 0.16 = 94.56, so 95. `t` must
// stay within 0 and 1, or a channel could leave its eight bits and spill into the next.
Argb Mix(Argb c, Argb toward, double t) {
    auto channel = [&](int shift) {
        const double a = (c >> shift) & 0xFF, b = (toward >> shift) & 0xFF;
        return Argb(std::lround(a + (b - a) * t)) << shift;
    };
    return (c & 0xFF000000u) | channel(16) | channel(8) | channel(0);
}

}  // namespace

// Gives the look of a state when the description has no colour of its own for it: lighter for
// hover, darker for pressed, greyed and fainter for disabled. Any other state, "normal" and "on"
// among them, leaves the colour unchanged.
Argb ShiftColor(Argb c, const std::string& state) {
    if (state == "hover") return Mix(c, 0xFFFFFFFFu, 0.16);
    if (state == "pressed") return Mix(c, 0xFF000000u, 0.22);
    if (state == "disabled") {
        // Opaque (200, 100, 0) has the grey 60 + 59 + 0 = 119. Going 0.7 of the way there gives
        // (143, 113, 83), and 0.2 towards black gives (114, 90, 66). The alpha is scaled apart,
        // since Mix does not touch it: 255 * 0.45 is 115.
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        const Argb grey = Argb(std::lround(0.3 * r + 0.59 * g + 0.11 * b));
        const Argb faded = Mix(Mix(c, 0xFF000000u | grey << 16 | grey << 8 | grey, 0.7), 0xFF000000u, 0.2);
        const Argb alpha = Argb(std::lround(((c >> 24) & 0xFF) * 0.45));
        return (faded & 0x00FFFFFFu) | alpha << 24;
    }
    return c;
}

namespace {

// Draws one layer in one state. It holds references to the painter, the layer and the state, so it
// must not outlive them; DrawPicture uses it as a temporary. Its routines set pen, brush and font
// without putting them back, and rely on the save and restore around Paint.
class LayerPainter {
public:
    LayerPainter(QPainter& p, const Layer& layer, const std::string& state, const QRectF& whole)
        : m_P(p), m_Layer(layer), m_State(state) {
        const auto& n = layer.numbers;
        // The four numbers of a line are two end points and not a box, so a line gets the whole
        // picture here and reads its numbers itself.
        m_Box = n.size() == 4 && layer.kind != "line" ? QRectF(n[0], n[1], n[2], n[3]) : whole;
        if (const Value* off = layer.Find("offset", state)) m_Offset = QPointF(off->number, off->second);
        m_Box.translate(m_Offset);
    }

    // A kind that is not in this chain draws nothing and raises no error.
    void Paint() {
        const std::string& k = m_Layer.kind;
        if (k == "rect") Rect();
        else if (k == "gradient") Gradient();
        else if (k == "circle") Circle();
        else if (k == "ring") Ring();
        else if (k == "huering") HueRing();
        else if (k == "line") Line();
        else if (k == "icon") Glyph(Word("glyph", ""), m_Box, Color("color").value_or(QColor()), Number("weight", 0));
        else if (k == "button") Button();
        else if (k == "switch") Switch();
        else if (k == "track") Track();
        else if (k == "thumb") Thumb();
        else if (k == "text") Text();
    }

private:
    // An absent key gives nullopt, a colour written for this very state is used as it stands, and
    // any other goes through ShiftColor. Routines that dereference the result untested need the
    // key to be present in the layer.
    std::optional<QColor> Color(const std::string& key) const {
        bool exact = false;
        const Value* v = m_Layer.Find(key, m_State, &exact);
        if (!v) return std::nullopt;
        return QColor::fromRgba(exact ? v->color : ShiftColor(v->color, m_State));
    }
    int Number(const std::string& key, int fallback) const {
        const Value* v = m_Layer.Find(key, m_State);
        return v ? v->number : fallback;
    }
    std::string Word(const std::string& key, const std::string& fallback) const {
        const Value* v = m_Layer.Find(key, m_State);
        return v ? v->word : fallback;
    }

    // Fill and outline of a rounded rectangle; the outline stays inside the box.
    void Shape(const QRectF& box, std::optional<QColor> fill, std::optional<QColor> stroke, double width,
               double radius) {
        QRectF r = box;
        // A pen is centred on its path, so half of its width would fall outside. With a width of
        // 2, a box from 0 to 20 gets a path from 1 to 19, and the stroke covers 0 to 20.
        if (stroke) r = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
        // Limits the radius to half the shorter side, where the ends become half circles.
        radius = std::min(radius, std::min(r.width(), r.height()) / 2);
        m_P.setPen(stroke ? QPen(*stroke, width) : Qt::NoPen);
        m_P.setBrush(fill ? QBrush(*fill) : Qt::NoBrush);
        m_P.drawRoundedRect(r, radius, radius);
    }

    void Rect() { Shape(m_Box, Color("fill"), Color("stroke"), Number("width", 1), Number("radius", 0)); }

    void Gradient() {
        const QColor from = *Color("from"), to = *Color("to");
        const std::string dir = Word("dir", "down");
        // Both gradients are declared outside the branches so that `g` stays valid until setBrush
        // has copied the one in use.
        QGradient* g = nullptr;
        QLinearGradient linear;
        QRadialGradient radial;
        if (dir == "radial") {
            // Reaches its end colour at half the shorter side; what lies farther out, such as the
            // corners, is painted in `to`.
            radial = QRadialGradient(m_Box.center(), std::min(m_Box.width(), m_Box.height()) / 2);
            g = &radial;
        } else {
            // Any direction other than "right" and "radial" runs down. The blend spans the full
            // box, not the inset one, so adding an outline does not shift the colours.
            linear = QLinearGradient(m_Box.topLeft(), dir == "right" ? m_Box.topRight() : m_Box.bottomLeft());
            g = &linear;
        }
        g->setColorAt(0, from);
        g->setColorAt(1, to);
        QRectF r = m_Box;
        const auto stroke = Color("stroke");
        const double width = Number("width", 1);
        if (stroke) r = m_Box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
        const double radius = std::min<double>(Number("radius", 0), std::min(r.width(), r.height()) / 2);
        m_P.setPen(stroke ? QPen(*stroke, width) : Qt::NoPen);
        m_P.setBrush(*g);
        m_P.drawRoundedRect(r, radius, radius);
    }

    void Circle() {
        const auto stroke = Color("stroke");
        const double width = Number("width", 1);
        QRectF r = stroke ? m_Box.adjusted(width / 2, width / 2, -width / 2, -width / 2) : m_Box;
        const auto fill = Color("fill");
        m_P.setPen(stroke ? QPen(*stroke, width) : Qt::NoPen);
        m_P.setBrush(fill ? QBrush(*fill) : Qt::NoBrush);
        m_P.drawEllipse(r);
    }

    void Ring() {
        const double width = Number("width", 2);
        m_P.setPen(QPen(*Color("color"), width));
        m_P.setBrush(Qt::NoBrush);
        m_P.drawEllipse(m_Box.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }

    // A colour wheel's ring: the hue turns once around the centre, fully opaque.
    void HueRing() {
        const double width = Number("width", 2);
        QConicalGradient wheel(m_Box.center(), 0);
        // Thirteen stops for twelve hues: `i % 12` brings the last stop, at 1.0, back to the hue
        // of the first, so the ring closes without a seam. Stop 3 lies at 0.25 and has a hue of 90
        // degrees. The colours do not come from keys, so the state does not change them.
        for (int i = 0; i <= 12; ++i) wheel.setColorAt(i / 12.0, QColor::fromHsvF(i % 12 / 12.0, 1.0, 1.0));
        m_P.setPen(QPen(QBrush(wheel), width));
        m_P.setBrush(Qt::NoBrush);
        m_P.drawEllipse(m_Box.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }

    void Line() {
        const auto& n = m_Layer.numbers;
        const int width = Number("width", 1);
        QPointF a(n[0], n[1]), b(n[2], n[3]);
        // A straight line of odd width sits on pixel centres, so that it stays crisp.
        const double half = (width % 2) ? 0.5 : 0.0;
        // At y = 10 a line of width 1 would cover 9.5 to 10.5 and blur over two rows; moved by 0.5
        // it fills the row from 10 to 11. Slanted lines are not moved, as no shift would align
        // them.
        if (n[1] == n[3]) {
            a.ry() += half;
            b.ry() += half;
        }
        if (n[0] == n[2]) {
            a.rx() += half;
            b.rx() += half;
        }
        QPen pen(*Color("color"), width);
        // Qt's default cap would lengthen the line by half its width at both ends.
        pen.setCapStyle(Qt::FlatCap);
        m_P.setPen(pen);
        // The offset is added here because the points come straight from the layer's numbers and
        // not from the shifted m_Box.
        m_P.drawLine(a + m_Offset, b + m_Offset);
    }

    void Button() {
        const std::string shape = Word("shape", "rounded");
        const double side = std::min(m_Box.width(), m_Box.height());
        // The default radius is a fifth of the shorter side: 8 for a box of 40 by 40. The default
        // padding below is 0.3 of it, 12, which leaves 16 by 16 for the glyph.
        const double radius = shape == "circle" ? side / 2 : shape == "square" ? 0 : Number("radius", int(side / 5));
        const auto fill = Color("fill"), border = Color("border");
        if (fill || border) {
            if (shape == "circle") {
                // In a box that is not square the circle takes the shorter side as its diameter
                // and sits in the middle.
                QRectF r(0, 0, side, side);
                r.moveCenter(m_Box.center());
                Shape(r, fill, border, 1, side / 2);
            } else {
                Shape(m_Box, fill, border, 1, radius);
            }
        }
        const std::string glyph = Word("glyph", "");
        if (glyph.empty()) return;
        const double pad = Number("pad", int(std::lround(side * 0.3)));
        const QRectF inner = m_Box.adjusted(pad, pad, -pad, -pad);
        // A padding that uses up the box would give an empty or inverted rectangle, so the glyph
        // is left out.
        if (inner.width() < 1 || inner.height() < 1) return;
        Glyph(glyph, inner, Color("color").value_or(QColor(Qt::white)), Number("weight", 0));
    }

    void Switch() {
        // A word on the layer fixes the position whatever the state; without one, only the state
        // "on" turns the switch on.
        const bool on = m_Layer.word.empty() ? m_State == "on" : m_Layer.word == "on";
        const double h = m_Box.height();
        Shape(m_Box, Color("track"), std::nullopt, 0, h / 2);
        // For a box 48 wide and 24 high, starting at 0, the margin is 3 and the knob 18 across.
        // Its left edge is at 3 when off and at 48 - 3 - 18 = 27 when on.
        const double margin = std::max(2.0, std::round(h / 8));
        const double d = h - 2 * margin;
        const double x = on ? m_Box.right() - margin - d : m_Box.left() + margin;
        const QRectF knob(x, m_Box.top() + margin, d, d);
        m_P.setPen(Qt::NoPen);
        // The shadow comes before the knob and one pixel lower, so only a thin rim of it shows
        // underneath.
        m_P.setBrush(QColor(0, 0, 0, 70));
        m_P.drawEllipse(knob.translated(0, 1));
        m_P.setBrush(*Color("knob"));
        m_P.drawEllipse(knob);
    }

    void Track() {
        const bool vertical = Word("orient", "horizontal") == "vertical";
        const double across = vertical ? m_Box.width() : m_Box.height();
        // The groove cannot be thicker than the box. With a height of 6 in a horizontal box of 100
        // by 20 it starts 7 pixels below the top.
        const double t = std::min<double>(Number("height", 6), across);
        const QRectF groove = vertical
            ? QRectF(m_Box.left() + (m_Box.width() - t) / 2, m_Box.top(), t, m_Box.height())
            : QRectF(m_Box.left(), m_Box.top() + (m_Box.height() - t) / 2, m_Box.width(), t);
        Shape(groove, Color("fill"), Color("stroke"), 1, t / 2);
        const auto active = Color("active");
        const int level = Number("level", 0);
        if (active && level > 0) {
            // A level fills from the left, or from the bottom of a vertical track.
            if (vertical) {
                // The filled part is at least as long as it is thick, so that its round ends keep
                // their shape: in a groove 100 long and 6 thick, level 3 is drawn 6 long. Since y
                // grows downwards, filling from the bottom means starting at bottom - h.
                const double h = std::max(t, groove.height() * level / 100.0);
                Shape(QRectF(groove.left(), groove.bottom() - h, t, h), active, std::nullopt, 0, t / 2);
            } else {
                const double w = std::max(t, groove.width() * level / 100.0);
                Shape(QRectF(groove.left(), groove.top(), w, t), active, std::nullopt, 0, t / 2);
            }
        }
    }

    void Thumb() {
        // The two pixels taken off leave room for the shadow. In a box of 20 by 20 the body is 18
        // across and spans 1 to 19 sideways and 0.5 to 18.5 down.
        const double d = std::min(m_Box.width(), m_Box.height()) - 2;
        if (d < 2) return;
        QRectF body(0, 0, d, d);
        body.moveCenter(m_Box.center() - QPointF(0, 0.5));
        m_P.setPen(Qt::NoPen);
        // Two translucent ellipses, the wider and fainter one first, add up to a shadow that
        // softens outwards.
        m_P.setBrush(QColor(0, 0, 0, 60));
        m_P.drawEllipse(body.adjusted(-1, 0, 1, 2));
        m_P.setBrush(QColor(0, 0, 0, 90));
        m_P.drawEllipse(body.translated(0, 1));
        const QColor fill = *Color("fill");
        QLinearGradient g(body.topLeft(), body.bottomLeft());
        g.setColorAt(0, fill.lighter(112));
        g.setColorAt(1, fill);
        const auto stroke = Color("stroke");
        m_P.setPen(stroke ? QPen(*stroke, 1) : Qt::NoPen);
        m_P.setBrush(g);
        m_P.drawEllipse(stroke ? body.adjusted(0.5, 0.5, -0.5, -0.5) : body);
        if (const auto dot = Color("dot")) {
            QRectF r(0, 0, d * 0.36, d * 0.36);
            r.moveCenter(body.center());
            // The pen may still be the body's outline, which would ring the dot.
            m_P.setPen(Qt::NoPen);
            m_P.setBrush(*dot);
            m_P.drawEllipse(r);
        }
    }

    void Text() {
        QFont font(QString::fromStdString(Word("font", "DejaVu Sans")));
        // A size in pixels does not depend on the screen's resolution, unlike one in points.
        font.setPixelSize(Number("size", 12));
        font.setBold(Number("bold", 0) == 1);
        font.setHintingPreference(QFont::PreferNoHinting);
        m_P.setFont(font);
        m_P.setPen(*Color("color"));
        const std::string align = Word("align", "center");
        const int h = align == "left" ? Qt::AlignLeft : align == "right" ? Qt::AlignRight : Qt::AlignHCenter;
        m_P.drawText(m_Box, h | Qt::AlignVCenter, QString::fromStdString(m_Layer.word));
    }

    // Line glyphs in a square of the box, drawn in unit coordinates.
    void Glyph(const std::string& name, const QRectF& box, const QColor& color, int weight) {
        // The glyph keeps its proportions in any box: one of 40 by 20 gives a square of side 20,
        // set 10 pixels in from the left.
        const double s = std::min(box.width(), box.height());
        const QPointF o(box.left() + (box.width() - s) / 2, box.top() + (box.height() - s) / 2);
        // P maps a unit point, with v growing downwards, to the picture, and R does so for a box
        // given by corner and size. Drawing through them lets a glyph scale with `s`.
        auto P = [&](double u, double v) { return o + QPointF(u * s, v * s); };
        auto R = [&](double u, double v, double w, double h) { return QRectF(P(u, v), QSizeF(w * s, h * s)); };
        // A weight above 0 is a pen width in pixels. Otherwise the pen is a tenth of the square
        // but at least 1.5: 3.2 for a side of 32, and 1.5 for a side of 10.
        QPen pen(color, weight > 0 ? weight : std::max(1.5, s * 0.1));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        m_P.setPen(pen);
        m_P.setBrush(Qt::NoBrush);
        auto line = [&](double a, double b, double c, double d) { m_P.drawLine(P(a, b), P(c, d)); };
        auto speakerBody = [&] {
            QPainterPath body;
            body.moveTo(P(0.12, 0.38));
            body.lineTo(P(0.3, 0.38));
            body.lineTo(P(0.52, 0.18));
            body.lineTo(P(0.52, 0.82));
            body.lineTo(P(0.3, 0.62));
            body.lineTo(P(0.12, 0.62));
            body.closeSubpath();
            m_P.setBrush(color);
            m_P.drawPath(body);
            // The brush is cleared again because the sound waves drawn next are open arcs, which
            // drawPath would otherwise fill.
            m_P.setBrush(Qt::NoBrush);
        };
        auto micBody = [&] {
            m_P.drawRoundedRect(R(0.38, 0.1, 0.24, 0.46), 0.12 * s, 0.12 * s);
            QPainterPath holder;
            // arcMoveTo puts the path at the start of the arc; without it arcTo would first draw a
            // line from the path's origin. Qt counts angles counter-clockwise from three o'clock,
            // so 180 plus 180 is the lower half, ending where the stem begins at 0.72.
            holder.arcMoveTo(R(0.24, 0.2, 0.52, 0.52), 180);
            holder.arcTo(R(0.24, 0.2, 0.52, 0.52), 180, 180);
            m_P.drawPath(holder);
            line(0.5, 0.72, 0.5, 0.88);
            line(0.36, 0.88, 0.64, 0.88);
        };
        if (name == "minimise") {
            line(0.22, 0.5, 0.78, 0.5);
        } else if (name == "close") {
            line(0.24, 0.24, 0.76, 0.76);
            line(0.76, 0.24, 0.24, 0.76);
        } else if (name == "plus") {
            line(0.2, 0.5, 0.8, 0.5);
            line(0.5, 0.2, 0.5, 0.8);
        } else if (name == "minus") {
            line(0.2, 0.5, 0.8, 0.5);
        } else if (name == "check") {
            QPainterPath path;
            path.moveTo(P(0.2, 0.52));
            path.lineTo(P(0.42, 0.74));
            path.lineTo(P(0.8, 0.28));
            m_P.drawPath(path);
        } else if (name == "power") {
            QPainterPath arc;
            // From 125 degrees the arc runs 290 degrees to 415, which is 55. That leaves a gap of
            // 70 degrees around the top, where the upright stroke goes.
            arc.arcMoveTo(R(0.18, 0.22, 0.64, 0.64), 125);
            arc.arcTo(R(0.18, 0.22, 0.64, 0.64), 125, 290);
            m_P.drawPath(arc);
            line(0.5, 0.12, 0.5, 0.48);
        } else if (name == "speaker" || name == "speaker_mute") {
            speakerBody();
            if (name == "speaker") {
                // Two arcs around the centre of the square, each from -45 to 45 degrees, so they
                // open to the right of the speaker.
                for (double r : {0.16, 0.3}) {
                    QPainterPath wave;
                    const QRectF c = R(0.5 - r, 0.5 - r, 2 * r, 2 * r);
                    wave.arcMoveTo(c, -45);
                    wave.arcTo(c, -45, 90);
                    m_P.drawPath(wave);
                }
            } else {
                line(0.64, 0.38, 0.88, 0.62);
                line(0.88, 0.38, 0.64, 0.62);
            }
        } else if (name == "mic" || name == "mic_mute") {
            micBody();
            if (name == "mic_mute") line(0.18, 0.14, 0.82, 0.86);
        } else if (name == "headset") {
            QPainterPath band;
            band.arcMoveTo(R(0.16, 0.16, 0.68, 0.68), 0);
            band.arcTo(R(0.16, 0.16, 0.68, 0.68), 0, 180);
            m_P.drawPath(band);
            m_P.setBrush(color);
            m_P.drawRoundedRect(R(0.1, 0.46, 0.18, 0.32), 0.06 * s, 0.06 * s);
            m_P.drawRoundedRect(R(0.72, 0.46, 0.18, 0.32), 0.06 * s, 0.06 * s);
            m_P.setBrush(Qt::NoBrush);
            QPainterPath boom;
            boom.moveTo(P(0.19, 0.78));
            boom.quadTo(P(0.21, 0.9), P(0.42, 0.9));
            m_P.drawPath(boom);
            m_P.setBrush(color);
            m_P.drawRoundedRect(R(0.42, 0.865, 0.1, 0.07), 0.035 * s, 0.035 * s);
        } else if (name == "gear") {
            QPainterPath gear;
            const double pi = std::acos(-1.0);
            for (int i = 0; i < 8; ++i) {
                const double a = i * pi / 4;
                // The four corners of a tooth, as an angle from its middle in radians and a
                // distance from the centre. The sides rise from 0.3 to 0.4, and the line to the
                // next tooth, 45 degrees on, closes the valley between them.
                const double step[4][2] = {{-0.27, 0.3}, {-0.17, 0.4}, {0.17, 0.4}, {0.27, 0.3}};
                for (int j = 0; j < 4; ++j) {
                    const QPointF q = P(0.5 + step[j][1] * std::cos(a + step[j][0]), 0.5 + step[j][1] * std::sin(a + step[j][0]));
                    if (i == 0 && j == 0) gear.moveTo(q);
                    else gear.lineTo(q);
                }
            }
            gear.closeSubpath();
            m_P.drawPath(gear);
            m_P.drawEllipse(P(0.5, 0.5), 0.12 * s, 0.12 * s);
        } else if (name == "turn_cw" || name == "turn_ccw") {
            // Three quarters of a circle from the top, the arrow at its end.
            const bool cw = name == "turn_cw";
            const double pi = std::acos(-1.0);
            const double sweep = cw ? -270.0 : 270.0;
            QPainterPath arc;
            arc.arcMoveTo(R(0.2, 0.2, 0.6, 0.6), 90);
            arc.arcTo(R(0.2, 0.2, 0.6, 0.6), 90, sweep);
            m_P.drawPath(arc);
            // Clockwise ends at 90 - 270 = -180 degrees, which puts the tip at (0.2, 0.5);
            // counter-clockwise ends at 360, at (0.8, 0.5). The sine is subtracted because y grows
            // downwards on the picture.
            const double end = (90 + sweep) * pi / 180;
            const QPointF tip = P(0.5 + 0.3 * std::cos(end), 0.5 - 0.3 * std::sin(end));
            // The unit direction of travel at the tip, which is straight up in both cases. The
            // barbs go back along it and out to either side by the same length, so they stand at
            // 45 degrees.
            const QPointF along = cw ? QPointF(std::sin(end), std::cos(end)) : QPointF(-std::sin(end), -std::cos(end));
            const QPointF across(-along.y(), along.x());
            const double barb = 0.16 * s;
            m_P.drawLine(tip, tip - barb * along + barb * across);
            m_P.drawLine(tip, tip - barb * along - barb * across);
        }
    }

    QPainter& m_P;
    const Layer& m_Layer;
    const std::string& m_State;
    // Already moved by m_Offset; adding the offset again would shift a shape twice.
    QRectF m_Box;
    QPointF m_Offset;
};

}  // namespace

QImage DrawPicture(const Picture& picture, const std::string& state) {
    // Only text needs the application object, so a picture without any is drawn without creating
    // one.
    if (std::any_of(picture.layers.begin(), picture.layers.end(), [](const Layer& l) { return l.kind == "text"; }))
        EnsureGui();
    QImage image(picture.width, picture.height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is filled even when there is no background.
    image.fill(picture.background ? QColor::fromRgba(*picture.background) : QColor(Qt::transparent));
    {
        // The inner block ends the painter before the pixels are changed directly below.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF whole(0, 0, picture.width, picture.height);
        for (const Layer& layer : picture.layers) {
            p.save();
            LayerPainter(p, layer, state, whole).Paint();
            p.restore();
        }
    }
    // Unpremultiplied pixel by pixel, not by the converter's own rounding: the
    // programs hold such a picture premultiplied again only when each pixel
    // comes back exactly, which this rounding guarantees.
    image.reinterpretAsFormat(QImage::Format_ARGB32);
    // The format was only relabelled, so the colour values are still multiplied by alpha: at alpha
    // 51 a red of 10 becomes 50. Opaque pixels are the same in both forms and are skipped.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255) line[x] = qUnpremultiply(line[x]);
    }
    return image;
}

QImage ContactSheet(const std::vector<std::pair<std::string, QImage>>& pictures) {
    EnsureGui();
    const int cell = 260, label = 30, gap = 16, columns = 4;
    // Rounds up, so 5 pictures take 2 rows. The sheet below keeps the height of one row even for
    // an empty list.
    const int rows = int((pictures.size() + columns - 1) / columns);
    QImage sheet(gap + columns * (cell + gap), gap + std::max(rows, 1) * (cell + label + gap),
                 QImage::Format_ARGB32);
    sheet.fill(QColor(0x30, 0x30, 0x30));
    QPainter p(&sheet);
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    p.setFont(font);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const auto& [name, image] = pictures[i];
        // Fills row by row: picture 5, counted from 0, is in column 1 of row 1, at x = 16 + 276 =
        // 292 and y = 16 + 306 = 322.
        const int x = gap + int(i % columns) * (cell + gap), y = gap + int(i / columns) * (cell + label + gap);
        // A checkerboard behind the picture makes its transparent parts visible.
        for (int cy = 0; cy < cell; cy += 10)
            for (int cx = 0; cx < cell; cx += 10)
                p.fillRect(x + cx, y + cy, 10, 10, ((cx + cy) / 10) % 2 ? QColor(0x5A, 0x5A, 0x5A) : QColor(0x44, 0x44, 0x44));
        // Small pictures are shown enlarged, up to four times, to judge their edges.
        const double scale = std::min({4.0, double(cell) / image.width(), double(cell) / image.height()});
        // A picture of 20 by 10 is shown at 80 by 40, the limit of four times; one of 520 by 260
        // is halved to fit the cell.
        const QSizeF size(image.width() * scale, image.height() * scale);
        const QRectF target(x + (cell - size.width()) / 2, y + (cell - size.height()) / 2, size.width(), size.height());
        // Smooths only when shrinking; an enlarged picture keeps its hard pixel edges.
        p.setRenderHint(QPainter::SmoothPixmapTransform, scale < 1);
        p.drawImage(target, image);
        p.setPen(Qt::white);
        p.drawText(QRect(x, y + cell + 2, cell, label), Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere,
                   QString::fromStdString(name + "  " + std::to_string(image.width()) + "x" +
                                          std::to_string(image.height())));
    }
    return sheet;
}

}  // namespace velquin::skin_maker
