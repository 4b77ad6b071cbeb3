#pragma once
// The image commands driven from their actions: a main window with image
// windows showing small fixtures, the dialogs answered with field texts, and
// the pixels read back.
#include "support/AppFixture.h"

#include "workspace/ImageForm.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace testing_support {

using Texts = std::vector<std::pair<const char*, const char*>>;
using Samples = std::vector<std::array<std::uint16_t, 3>>;

// Red, green and blue of every pixel, row by row; empty when they cannot be read.
inline Samples SamplesOf(const Magick::Image& picture)
{
    Samples out;
    const std::size_t columns = picture.columns(), rows = picture.rows();
    if (columns == 0 || rows == 0) return out;
    Magick::Image shared = picture;
    Magick::Pixels view(shared);
    const Magick::PixelPacket* p = view.getConst(0, 0, columns, rows);
    if (!p) return out;
    for (std::size_t i = 0; i < columns * rows; ++i) out.push_back({p[i].red, p[i].green, p[i].blue});
    return out;
}

// Mid-grey noise, so that every filter changes something and none saturates.
inline Magick::Image Noise(int columns, int rows)
{
    Magick::Image picture(Magick::Geometry(columns, rows), Magick::Color("white"));
    picture.classType(Magick::DirectClass);
    Magick::Pixels view(picture);
    Magick::PixelPacket* p = view.get(0, 0, columns, rows);
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<Magick::Quantum>(20000 + (state >> 8) % 20000);
    };
    for (int i = 0; i < columns * rows; ++i) {
        p[i].red = next();
        p[i].green = next();
        p[i].blue = next();
        p[i].opacity = 0;
    }
    view.sync();
    return picture;
}

inline Magick::Image Plain(int columns, int rows, int red, int green, int blue)
{
    return Magick::Image(Magick::Geometry(columns, rows),
                         Magick::Color(static_cast<Magick::Quantum>(red * 257), static_cast<Magick::Quantum>(green * 257),
                                       static_cast<Magick::Quantum>(blue * 257)));
}

inline bool Yellow(const Magick::Image& mask, int x, int y)
{
    return mask.pixelColor(x, y) == Magick::Color("yellow");
}

class ImageCommandFixture : public AppFixture {
protected:
    // A window showing `picture`, nothing selected, not modified (as if opened).
    TImageForm* Window(const Magick::Image& picture, const QString& title = QStringLiteral("picture.png"))
    {
        TImageForm* form = ShowPicture(picture, title);
        main_form->MdiArea()->setActiveSubWindow(form);
        ProcessEvents();
        return form;
    }

    // Selects the rectangle (inclusive corners) as the selection tools leave it.
    static void Select(TImageForm* form, int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) form->mask.pixelColor(x, y, Magick::Color("yellow"));
    }

    // The next dialog gets these field texts and OK.
    void Answer(const Texts& texts)
    {
        ui->dialog_scripts.push_back([texts](QDialog& dialog) {
            for (const auto& [name, text] : texts) {
                auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
                if (!edit) {
                    ADD_FAILURE() << "no field " << name;
                    continue;
                }
                edit->setText(QString::fromLatin1(text));
            }
            return platform::mrOk;
        });
    }

    // Triggers the action; `texts` answer its dialog, when it has one.
    void Run(QAction* action, const std::optional<Texts>& texts)
    {
        if (texts) Answer(*texts);
        action->trigger();
        ProcessEvents();
    }

    QString UndoCaption() const { return main_form->Undo->text(); }

    std::vector<TImageForm*> Windows() const
    {
        std::vector<TImageForm*> windows;
        for (QMdiSubWindow* child : main_form->MDIChildren())
            if (auto* form = qobject_cast<TImageForm*>(child)) windows.push_back(form);
        return windows;
    }
};

} // namespace testing_support
