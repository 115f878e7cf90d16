#pragma once
// The report of a voxel world's run (veltaro-report NAME.nrrd): one page with
// the axial, coronal and sagittal planes through the dose volume's centre
// (total dose over the anatomy, no data hatched), the organ table with its
// uncertainties, the organs' dose-volume histograms and the run's provenance;
// written as STEM.pdf, STEM.png and STEM-organs.csv, all or none.
#include "report_document.h"
#include "report_run.h"
#include "voxel_scene.h"

// The page(s) of a loaded scene.
ReportBytes renderVoxelReport(const VoxelScene& scene);

// One invocation for NAME.nrrd; --compare, --npy and --air-kerma are refused
// (not yet made for a voxel world's run).
ReportOutcome runVoxelReport(const ReportOptions& options);
