/*
 * Draws a control into its widget: its own Paint first, then its graphic children on top.
 */
#include "platform/vcl/widgets.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/vcl/controls.h"
#include "platform/vcl/internal.h"

void vcl_paint(TControl* control, QPainter& painter) { control->Paint(painter); }

namespace vcl::detail {

void PaintWidget::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    try {
        // Keeps pen, clip or transform changes made by Paint from reaching the children.
        p.save();
        vcl_paint(m_Control, p);
        p.restore();
    } catch (...) {
        // Qt does not support exceptions leaving an event handler.
        HandleException(m_Control);
    }
    // Its graphic children have no widget: it draws them over itself.
    if (auto* holder = dynamic_cast<TWinControl*>(m_Control)) {
        // The children get only the area to be repainted.
        const QRect r = e->rect();
        holder->PaintControls(p, Bounds(r.x(), r.y(), r.width(), r.height()));
    }
}

}  // namespace vcl::detail
