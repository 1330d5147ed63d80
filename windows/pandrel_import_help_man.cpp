/*
 * Builds the window of tips on manual import: one pale yellow panel holding three fixed texts. It
 * keeps no state and handles no events of its own. Program shows it without activating it when an
 * automatic import fails, and unloads it once a manual import has run to its end.
 */
#include "windows/pandrel_import_help_man.h"

#include "forms/twips.h"
#include "windows/artwork.h"
#include "windows/window_controls.h"

namespace windows {
namespace {

const forms::FormDesign kDesign{.caption = QStringLiteral("Manual Import Tips"),
                                .left = 7710,
                                .top = 375,
                                .width = 4215,
                                .height = 3405,
                                .border = forms::BorderStyle::FixedDialog};

// The label is a child of the panel, so Qt deletes it with the panel and its place counts from the
// panel's corner. Being transparent, it lets the panel's colour show through.
forms::Label* TipLabel(forms::PictureBox* panel, const char* name, const QString& text) {
  auto* label = Named(new forms::Label(panel, text), name);
  label->setFont(forms::BoldSansSerif());
  label->SetForeground(QColor(0, 0, 128));
  label->SetTransparent(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

}  // namespace

PandrelImportHelpMan::PandrelImportHelpMan() : forms::Form(kDesign) {
  setObjectName(QStringLiteral("pandrelImportHelpMan"));
  setWindowIcon(BulbIcon());

  Picture1 = Named(new forms::PictureBox(this), "Picture1");
  Picture1->SetBackground(QColor(255, 255, 192));
  forms::PlaceTwips(Picture1, 120, 120, 3975, 3075);
  Picture1->setAccessibleName(QStringLiteral("Tips"));

  Label1 = TipLabel(Picture1, "Label1",
                    QStringLiteral("    The manual import process checks the cardfile byte by byte "
                                   "in search for a string that matches a string size defined by "
                                   "an integer variable."));
  PlaceInside(Picture1, Label1, 120, 120, 3675, 855);
  Label2 = TipLabel(Picture1, "Label2",
                    QStringLiteral("   A message box will appear if a string between 3 and 10 "
                                   "characters long is encountered.  If the string is a valid "
                                   "record then click yes to save it, otherwise click \"No\" to "
                                   "ignore it."));
  PlaceInside(Picture1, Label2, 120, 1020, 3675, 1095);
  Label3 = TipLabel(Picture1, "Label3",
                    QStringLiteral("   Please make sure there are NO BLANK CARDS in your *.crd "
                                   "file. If you are unsure, open the *.crd and check. A blank "
                                   "card can cause invalid results."));
  // Label2 ends at 1020 + 1095 = 2115, so this label overlaps it by 15 twips, which hides nothing
  // as both are transparent. It ends at 2100 + 975 = 3075, the panel's full height, so a longer
  // text needs a taller panel.
  PlaceInside(Picture1, Label3, 120, 2100, 3735, 975);
}

}  // namespace windows
