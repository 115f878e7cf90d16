#pragma once
// MPI for a parallel run under mpirun: initialised only there, finalised when
// the guard ends.
#include "process_group.h"

class MpiSession {
 public:
  MpiSession(int& argc, char**& argv);
  ~MpiSession();
  MpiSession(const MpiSession&) = delete;
  MpiSession& operator=(const MpiSession&) = delete;
  ProcessGroup group() const;
};
