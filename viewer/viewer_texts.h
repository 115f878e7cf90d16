#pragma once
// The viewer's own wording beyond the designed window, in Japanese: the
// uncertainty strip, the action buttons, the comparison and its window, the
// run record's lines. (The designed labels keep their text; the report tool
// writes English.)
#include <QString>

#include "ratio.h"

namespace viewer_texts {

// The uncertainty strip.
QString mapsCaption();                // before the switch
QString doseMaps();                   // the switch's dose side
QString uncertaintyMaps();            // its uncertainty side
QString pointerUncertaintyCaption();  // before the three read-outs
QString doseKindName(int kind);       // 0 total, 1 primary, 2 scattered
// The caption of an axial map of relative uncertainty of `kind`.
QString uncertaintyMapCaption(int kind);
// The read-out of one relative uncertainty, e.g. "±1.2 %（相対）": per cent
// of the value, one decimal, marked as relative so that it is never read as
// a dose in per cent; empty when the dose is 0 or either is not finite.
QString relativeUncertainty(double value, double sd);
// The widest read-out, for the labels' width.
QString widestRelativeUncertainty();
// The read-out of a computed primary: its stated bound, e.g. "≤2.12 %（計算）".
QString statedBound(double percent);
// The caption of the primary's uncertainty map when it shows that bound,
// short enough to stay clear of the map's axis label.
QString boundMapCaption(double percent);

// The action buttons.
QString reportButton();
QString compareButton();
QString compareReportButton();

// The comparison.
QString compareDialogTitle();
QString resultFileFilter();
QString cannotCompare(const QString& problem);
QString compareWindowTitle(const QString& other, const QString& loaded);
QString compareHeading(const QString& other, const QString& loaded);
QString ratioAxialCaption();
QString ratioSagittalCaption();
QString differentPhantoms();
QString pairingNote(RunPairing pairing);
QString regionColumn();
QString loadedColumn();
QString otherColumn();
QString ratioColumn();
// A region of the table, by its index in the engine's order.
QString regionName(int region);

// The notice when the described phantom of a run is not shown.
QString phantomNotShown(const QString& problem);

}  // namespace viewer_texts
