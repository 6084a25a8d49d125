// Pictures, shapes, panels, notebooks, timers, image lists and the chart.
#pragma once

#include <memory>

#include "platform/vcl/controls.h"

class QTimer;

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;
    TPicture* const Picture;
    vcl::Property<bool> Transparent{false};
    // Takes the picture's size whenever the picture changes.
    vcl::Property<bool> AutoSize{false};
    vcl::Property<bool> Stretch{false};
    vcl::Property<bool> Center{false};
    vcl::Property<bool> Proportional{false};
    // Drawing on the picture (made a bitmap of the control's size when empty).
    TCanvas* Canvas();
    void ReleaseHiddenPictures() override;

protected:
    void Paint(QPainter& painter) override;

private:
    void PictureChanged();
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public TGraphicControl {
public:
    explicit TShape(TComponent* AOwner);
    ~TShape() override;
    vcl::Property<TShapeType> Shape{stRectangle};
    TBrush* const Brush;
    TPen* const Pen;

protected:
    void Paint(QPainter& painter) override;
};

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TCustomControl {
public:
    explicit TPanel(TComponent* AOwner);
    vcl::Property<TBevelCut> BevelOuter{bvRaised};
    vcl::Property<TBevelCut> BevelInner{bvNone};
    vcl::Property<TAlignment> Alignment{taCenter};
    // Shows the caption; false leaves the panel's face plain.
    vcl::Property<bool> ShowCaption{true};
    vcl::Property<bool> ParentBackground{false};

protected:
    void Paint(QPainter& painter) override;
};

// A page of a notebook; the notebook makes and owns its pages.
class TPage : public TCustomControl {
public:
    explicit TPage(TComponent* AOwner);
    bool PaintsEveryPixel() const override;

protected:
    void Paint(QPainter& painter) override;
};

class TNotebook : public TCustomControl {
public:
    explicit TNotebook(TComponent* AOwner);
    ~TNotebook() override;
    // The page captions; adding or deleting a line adds or deletes its page.
    TStrings* const Pages;
    vcl::Property<int> PageIndex{0};
    // The caption of the page shown.
    vcl::StringProperty ActivePage;
    TNotifyEvent OnPageChanged;
    int PageCount() const { return int(m_Pages.size()); }
    TPage* Page(int index) const;
    // The page whose caption or name is given (letter case ignored).
    TPage* PageByName(std::u16string_view name) const;

private:
    void SyncPages();
    void ShowPage();
    std::vector<TPage*> m_Pages;
    bool m_Syncing = false;
};

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    // Ticks while enabled with an interval above 0 and an OnTimer handler.
    vcl::Property<bool> Enabled{true};
    vcl::Property<unsigned> Interval{1000};
    TNotifyEvent OnTimer;
    // Whether the underlying timer runs now.
    bool Running() const;
    // One tick as the timer would give it.
    virtual void Timer();

private:
    void UpdateTimer();
    QTimer* m_Timer = nullptr;
    TNotifyEvent m_StartedWith;
};

class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* AOwner);
    vcl::Property<int> Width{16};
    vcl::Property<int> Height{16};
    int Count() const { return int(m_Images.size()); }
    int Add(TGraphic* image, TGraphic* mask = nullptr);
    int AddIcon(TIcon* icon);
    void Delete(int index);
    void Clear();
    void GetIcon(int index, TIcon* icon) const;
    void GetBitmap(int index, TBitmap* bitmap) const;
    void Draw(TCanvas* canvas, int x, int y, int index) const;
    const QImage& Image(int index) const;

private:
    std::vector<QImage> m_Images;
};

enum TBackImageMode { pbmStretch, pbmTile, pbmCenter, pbmCustom };

// The chart control as the skins use it: a background colour and picture.
class TChart : public TCustomControl {
public:
    explicit TChart(TComponent* AOwner);
    ~TChart() override;
    TPicture* const BackImage;
    vcl::Property<TBackImageMode> BackImageMode{pbmStretch};
    vcl::Property<bool> BackImageInside{false};
    vcl::Property<bool> View3D{true};

protected:
    void Paint(QPainter& painter) override;
};
