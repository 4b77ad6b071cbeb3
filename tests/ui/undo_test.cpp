// The undo ring on image windows and the main window's Undo command.
#include "support/AppFixture.h"

#include "workspace/ImageForm.h"

#include <QAction>
#include <QMdiArea>

#include <functional>
#include <string>
#include <vector>

using testing_support::AppFixture;

namespace {

// Builds image windows under the main form and reads the main window's Undo action. The tests can
// then check which window's ring the caption and the enabled state follow.
class UndoOnWindow : public AppFixture {
protected:
    // A window showing a white picture of that size with no selection.
    TImageForm* Window(unsigned columns, unsigned rows, const QString& title)
    {
        auto* form = new TImageForm();
        main_form->AddChild(form);
        form->image = Magick::Image(Magick::Geometry(columns, rows), Magick::Color("white"));
        form->ResetSelectionMask();
        form->SetTitle(title);
        form->RefreshAll();
        // Events are processed before returning so the new window is already active. A new window
        // then shows its own, empty ring in the caption.
        ProcessEvents();
        return form;
    }

    // Processing events after the switch lets the Undo action be refreshed from the newly active
    // window's ring before a test reads it.
    void Activate(TImageForm* form)
    {
        main_form->MdiArea()->setActiveSubWindow(form);
        ProcessEvents();
    }

    QString UndoCaption() const { return main_form->Undo->text(); }
    bool UndoEnabled() const { return main_form->Undo->isEnabled(); }
};

// A yellow mask pixel is what these tests treat as selected. The mask checks compare against that
// colour, and HasSelection turns false once every such pixel is undone.
void SelectPixel(TImageForm* form, int x, int y) { form->mask.pixelColor(x, y, Magick::Color("yellow")); }

// A command as the image commands run one: a snapshot first, then the change.
struct Command {
    // Passed to UndoStep as the snapshot kind: 0 for a selection change (mask only), 1 for picture
    // filters, 2 for a crop or resize (picture and mask). The tests pass 3 to undo instead of
    // record.
    int kind;
    const char* description;
    std::function<void(TImageForm*)> change;
};

} // namespace

TEST_F(UndoOnWindow, UndoCaptionNamesTheNextEntryAfterEveryStep)
{
    TImageForm* form = Window(8, 6, "leaf.png");
    EXPECT_EQ(UndoCaption(), "Undo");
    EXPECT_FALSE(UndoEnabled());

    struct Step { const Command* command; const char* caption; bool enabled; };
    const Command select{0, "rectangle selection", [](TImageForm* f) { SelectPixel(f, 1, 1); }};
    const Command blur{1, "Blur", [](TImageForm* f) { f->image.blur(1.0, 0.5); }};
    const Command crop{2, "Crop image", [](TImageForm* f) {
                           f->image.crop(Magick::Geometry(4, 3, 0, 0));
                           f->mask.crop(Magick::Geometry(4, 3, 0, 0));
                       }};
    const Command move{0, "move selection", [](TImageForm* f) { SelectPixel(f, 2, 2); }};
    // Four entries are recorded, then undone newest first. After each undo the caption names the
    // entry beneath. After the fourth undo the caption is the bare word and the action is
    // disabled, and a fifth undo on the empty ring must change nothing.
    const Step steps[] = {
        {&select, "Undo rectangle selection", true},
        {&blur, "Undo Blur", true},
        {&crop, "Undo Crop image", true},
        {&move, "Undo move selection", true},
        {nullptr, "Undo Crop image", true},
        {nullptr, "Undo Blur", true},
        {nullptr, "Undo rectangle selection", true},
        {nullptr, "Undo", false},
        {nullptr, "Undo", false},  // empty ring: false, and nothing changes
    };
    for (const Step& step : steps) {
        if (step.command) {
            // The snapshot comes before the change, so undoing the entry brings back the state
            // from before that change.
            form->UndoStep(step.command->kind, step.command->description);
            step.command->change(form);
            form->RefreshAll();
        } else {
            // The handler itself: it also runs on an empty ring.
            main_form->UndoExecute();
        }
        EXPECT_EQ(UndoCaption(), step.caption);
        EXPECT_EQ(UndoEnabled(), step.enabled) << step.caption;
    }
    // Undoing the crop brought the width back from 4 to 8, and undoing both selection entries
    // cleared the mask.
    EXPECT_EQ(form->undo_count, 0);
    EXPECT_EQ(form->image.columns(), 8u);
    EXPECT_FALSE(form->HasSelection());
}

TEST_F(UndoOnWindow, UndoRestoresMaskOnlyOrPictureAndMaskWithTheViewFollowing)
{
    TImageForm* form = Window(8, 6, "leaf.png");
    form->UndoStep(0, "rectangle selection");
    SelectPixel(form, 1, 1);
    // This entry records the mask with only (1,1) selected. The later red pixel in the picture
    // lets the test see that a kind 0 undo leaves the picture alone.
    form->UndoStep(0, "move selection");
    form->mask.erase();
    SelectPixel(form, 5, 4);
    form->image.pixelColor(0, 0, Magick::Color("red"));
    form->RefreshAll();

    // A move is undone on the mask alone.
    main_form->Undo->trigger();
    EXPECT_EQ(form->mask.pixelColor(1, 1), Magick::Color("yellow"));
    EXPECT_NE(form->mask.pixelColor(5, 4), Magick::Color("yellow"));
    EXPECT_EQ(form->image.pixelColor(0, 0), Magick::Color("red"));
    EXPECT_EQ(UndoCaption(), "Undo rectangle selection");

    // A crop is undone on both, back to the larger size.
    form->UndoStep(2, "Crop image");
    form->image.crop(Magick::Geometry(3, 2, 1, 1));
    form->mask.crop(Magick::Geometry(3, 2, 1, 1));
    form->RefreshAll();
    ASSERT_EQ(form->PictureControl()->size(), QSize(3, 2));
    // Only (1,1) is selected, and the crop at offset (1,1) moves it to (0,0): 1 of 3×2 = 6 pixels
    // is 16.67%, shown as 16.
    EXPECT_EQ(form->windowTitle(), "leaf.png 16BPP Zoom: 100% Selected: 16%");
    main_form->Undo->trigger();
    EXPECT_EQ(form->image.columns(), 8u);
    EXPECT_EQ(form->image.rows(), 6u);
    EXPECT_EQ(form->mask.columns(), 8u);
    EXPECT_EQ(form->mask.pixelColor(1, 1), Magick::Color("yellow"));
    EXPECT_EQ(form->PictureControl()->size(), QSize(8, 6));
    // Back at 8×6, 1 of 48 pixels is 2.08%, shown as 2.
    EXPECT_EQ(form->windowTitle(), "leaf.png 16BPP Zoom: 100% Selected: 2%");
    EXPECT_EQ(UndoCaption(), "Undo rectangle selection");
    // Undoing changes no modified mark.
    form->SetModified(false);
    main_form->Undo->trigger();
    EXPECT_FALSE(form->IsModified());
    EXPECT_FALSE(form->HasSelection());
}

TEST_F(UndoOnWindow, SnapshotsKeepTheirPixelsWhenThePictureIsWrittenDirectly)
{
    TImageForm* form = Window(4, 4, "leaf.png");
    form->UndoStep(1, "Threshold");
    {
        // A direct pixel write, as filters on a selection do it: the picture
        // gets its own pixels first.
        form->image.modifyImage();
        Magick::Pixels view(form->image);
        Magick::PixelPacket* row = view.get(0, 0, 4, 1);
        ASSERT_NE(row, nullptr);
        for (int x = 0; x < 4; ++x) row[x] = Magick::Color("black");
        view.sync();
    }
    EXPECT_EQ(form->undo_images[0].pixelColor(0, 0), Magick::Color("white"));
    main_form->Undo->trigger();
    EXPECT_EQ(form->image.pixelColor(3, 0), Magick::Color("white"));
}

TEST_F(UndoOnWindow, BothSnapshotThatLostItsMaskHalfRestoresThePictureAndResetsAMismatchedMask)
{
    TImageForm* form = Window(8, 6, "leaf.png");
    // This kind 2 entry keeps the 8×6 picture. Both picture and mask are then resampled to 12×9.
    form->UndoStep(2, "Resize image");
    const Magick::Geometry larger("12x9!");
    form->image.sample(larger);
    form->mask.sample(larger);
    form->RefreshAll();
    // Nine mask-only entries on top make ten in all, which still fits, since the ring keeps ten as
    // the eleven-recording test shows.
    for (int i = 1; i <= 9; ++i) {
        form->UndoStep(0, QString::fromStdString("selection " + std::to_string(i)));
        SelectPixel(form, i, 1);
    }
    for (int i = 9; i >= 1; --i) ASSERT_TRUE(form->UndoStep(3, QString()));
    EXPECT_EQ(UndoCaption(), "Undo Resize image");
    ASSERT_EQ(form->undo_count, 1);

    // The resize entry is the last one. The picture returns to 8×6, and the mask, still 12×9 at
    // this point, is expected back at 8×6 with nothing selected.
    EXPECT_TRUE(form->UndoStep(3, QString()));
    EXPECT_EQ(form->undo_count, 0);
    EXPECT_EQ(UndoCaption(), "Undo");
    EXPECT_FALSE(UndoEnabled());
    EXPECT_EQ(form->image.columns(), 8u);
    EXPECT_EQ(form->image.rows(), 6u);
    // The mask was the resized one: it follows the picture, with no selection.
    EXPECT_EQ(form->mask.columns(), 8u);
    EXPECT_EQ(form->mask.rows(), 6u);
    EXPECT_FALSE(form->HasSelection());
    EXPECT_EQ(form->PictureControl()->size(), QSize(8, 6));
    // On an empty ring UndoStep returns false and the count stays at zero.
    EXPECT_FALSE(form->UndoStep(3, QString()));
    EXPECT_EQ(form->undo_count, 0);
}

TEST_F(UndoOnWindow, ActivationShowsEachWindowsOwnRing)
{
    TImageForm* first = Window(5, 5, "first.png");
    first->UndoStep(1, "Sharpen");
    // Creating the second window makes it active, so the caption shows its empty ring, not first's
    // Sharpen.
    TImageForm* second = Window(5, 5, "second.png");
    EXPECT_EQ(UndoCaption(), "Undo");
    EXPECT_FALSE(UndoEnabled());
    second->UndoStep(0, "ellipse selection");
    EXPECT_EQ(UndoCaption(), "Undo ellipse selection");
    Activate(first);
    EXPECT_EQ(UndoCaption(), "Undo Sharpen");
    EXPECT_TRUE(UndoEnabled());
    // A step on another window shows that window's ring; an undo that finds
    // its ring empty leaves the action alone.
    EXPECT_TRUE(second->UndoStep(3, QString()));
    EXPECT_EQ(UndoCaption(), "Undo");
    Activate(second);
    Activate(first);
    // Here the ring is already empty: false is returned and the caption keeps first's entry.
    EXPECT_FALSE(second->UndoStep(3, QString()));
    EXPECT_EQ(UndoCaption(), "Undo Sharpen");
    EXPECT_TRUE(UndoEnabled());
    // Eleven recordings: activation names the newest.
    for (int i = 1; i <= 11; ++i) first->UndoStep(1, QString::fromStdString("filter " + std::to_string(i)));
    Activate(second);
    Activate(first);
    EXPECT_EQ(UndoCaption(), "Undo filter 11");
    EXPECT_EQ(first->undo_count, 10);
    // Undo acts on the active window only.
    main_form->Undo->trigger();
    EXPECT_EQ(first->undo_count, 9);
    EXPECT_EQ(second->undo_count, 0);
    EXPECT_EQ(UndoCaption(), "Undo filter 10");
}

TEST_F(AppFixture, UndoWithoutAnImageWindowDoesNothing)
{
    main_form->UndoExecute();
    // No message box is shown, and the caption stays the bare word.
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(main_form->Undo->text(), "Undo");
}
