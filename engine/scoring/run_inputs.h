#pragma once
// What a parallel run's histories and estimates are made of: the conditions,
// tables and phantom, the estimator, and which parts are computed rather
// than tallied.
#include "electron_energy.h"
#include "estimator.h"
#include "interaction_tables.h"
#include "phantom.h"
#include "regions.h"
#include "run_conditions.h"

struct RunInputs {
  const RunConditions& conditions;
  const InteractionTables& tables;
  const PhantomMap& phantom;
  Estimator estimator = Estimator::Analog;
  const ElectronEnergyTable* electron = nullptr;  // needed by the track-length estimator
  const RegionCells* regions = nullptr;           // regions whose means get their own moments
  // Normalise by the in-air reference's expected value, computed for the
  // histories run, instead of the tallied one.
  bool computedReference = false;
  // The primary dose is computed (expectedPrimaryDose): histories score the
  // scattered dose only.
  bool computedPrimary = false;
};
