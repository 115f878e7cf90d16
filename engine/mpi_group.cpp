#include "mpi_group.h"

#include <mpi.h>

#include <cstring>

namespace {

// Element-wise sum of 128-bit unsigned integers carried as two 64-bit words.
void addU128(void* in, void* inout, int* count, MPI_Datatype*) {
  const auto* a = static_cast<const u128*>(in);
  auto* b = static_cast<u128*>(inout);
  for (int i = 0; i < *count; ++i) b[i] += a[i];
}

// MPI counts are int: send long arrays in pieces.
template <class Reduce>
void inPieces(size_t count, Reduce&& reduce) {
  constexpr size_t kPiece = 1 << 20;
  for (size_t first = 0; first < count; first += kPiece)
    reduce(first, static_cast<int>(count - first < kPiece ? count - first : kPiece));
}

}  // namespace

MpiSession::MpiSession(int& argc, char**& argv) { MPI_Init(&argc, &argv); }
MpiSession::~MpiSession() { MPI_Finalize(); }

ProcessGroup MpiSession::group() const {
  ProcessGroup g;
  MPI_Comm_rank(MPI_COMM_WORLD, &g.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &g.size);
  const int rank = g.rank;
  g.allAgree = [](bool ok) {
    int mine = ok ? 1 : 0, all = 0;
    MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    return all == 1;
  };
  g.sum = [](double x) {
    double total = 0;
    MPI_Allreduce(&x, &total, 1, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
    return total;
  };
  g.barrier = [] { MPI_Barrier(MPI_COMM_WORLD); };
  g.reduceToRoot = [rank](DoseMoments& m) {
    MPI_Datatype wide;
    MPI_Type_contiguous(2, MPI_UINT64_T, &wide);
    MPI_Type_commit(&wide);
    MPI_Op addWide;
    MPI_Op_create(addU128, 1, &addWide);
    auto reduce = [rank](void* data, int count, MPI_Datatype type, MPI_Op op) {
      if (rank == 0)
        MPI_Reduce(MPI_IN_PLACE, data, count, type, op, 0, MPI_COMM_WORLD);
      else
        MPI_Reduce(data, nullptr, count, type, op, 0, MPI_COMM_WORLD);
    };
    inPieces(kDoseCells, [&](size_t first, int count) {
      reduce(m.sum.get() + first, count, MPI_INT64_T, MPI_SUM);
      reduce(m.sumSquares.get() + first, count, wide, addWide);
      reduce(m.sumWithAir.get() + first, count, wide, addWide);
    });
    reduce(&m.airSum, 1, MPI_INT64_T, MPI_SUM);
    reduce(&m.airSumSquares, 1, wide, addWide);
    reduce(&m.batches, 1, MPI_INT64_T, MPI_SUM);
    reduce(m.regionSum.data(), kRegionFigures, MPI_INT64_T, MPI_SUM);
    reduce(m.regionSumSquares.data(), kRegionFigures, wide, addWide);
    reduce(m.regionSumWithAir.data(), kRegionFigures, wide, addWide);
    MPI_Op_free(&addWide);
    MPI_Type_free(&wide);
  };
  return g;
}
