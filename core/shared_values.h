#pragma once
// Values shared by the windows of the front end and the results viewer for the
// whole life of the process. One instance, owned by main and passed to every
// window by reference.

namespace veltaro {

struct SharedValues {
  // Phantom: 1 adult, 2 10-year-old, 3 5-year-old, 4 1-year-old child. Set by
  // the conditions window's phantom choice and by each result header read.
  short PhantomCode = 1;
  // Lung density in g/cm^3: taken from the conditions when they are written,
  // replaced by each result header read.
  double LungDensity = 0.25;
  // Deliberately five decimals only: the viewer's outline arcs are drawn with
  // angles that are products of this value.
  double Pi = 3.14159;
};

}  // namespace veltaro
