// The QWidgets behind the controls that draw themselves.
#pragma once

#include <QWidget>

class TControl;
class QPaintEvent;

void vcl_paint(TControl* control, QPainter& painter);

namespace vcl::detail {

// Draws through its windowed control's Paint, then the control's graphic
// children; input reaches the control through the control's event filter.
class PaintWidget : public QWidget {
public:
    explicit PaintWidget(TControl* control, QWidget* parent = nullptr) : QWidget(parent), m_Control(control) {}
    TControl* Control() const { return m_Control; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TControl* m_Control;
};

}  // namespace vcl::detail
