#include "platform/vcl/widgets.h"

#include <QPainter>

#include "platform/vcl/controls.h"
#include "platform/vcl/internal.h"

void vcl_paint(TControl* control, QPainter& painter) { control->Paint(painter); }

namespace vcl::detail {

void PaintWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    try {
        vcl_paint(m_Control, p);
    } catch (...) {
        HandleException(m_Control);
    }
}

}  // namespace vcl::detail
