#include "mpi_group.h"

#include <mpi.h>

#include <algorithm>

#include <cstring>

static_assert(sizeof(u128) == 16 && sizeof(U256) == 32, "the sums travel as 64-bit words");

namespace {

// Element-wise sums of 128- and 256-bit unsigned integers carried as 64-bit
// words.
void addU128(void* in, void* inout, int* count, MPI_Datatype*) {
  const auto* a = static_cast<const u128*>(in);
  auto* b = static_cast<u128*>(inout);
  for (int i = 0; i < *count; ++i) b[i] += a[i];
}

void addU256(void* in, void* inout, int* count, MPI_Datatype*) {
  const auto* a = static_cast<const U256*>(in);
  auto* b = static_cast<U256*>(inout);
  for (int i = 0; i < *count; ++i) b[i] += a[i];
}

// MPI counts are int: send long arrays in pieces.
template <class Reduce>
void inPieces(size_t count, Reduce&& reduce) {
  constexpr size_t kPiece = 1 << 20;
  for (size_t first = 0; first < count; first += kPiece)
    reduce(first, static_cast<int>(count - first < kPiece ? count - first : kPiece));
}

// A batch's part travels as a header (the reference's two words, whether
// high words follow), its low words and, when it has them, its high words.
void sendPart(BatchSums& sums, int to, int tag) {
  uint64_t header[3] = {static_cast<uint64_t>(sums.kerma), static_cast<uint64_t>(sums.kerma >> 64),
                        sums.high ? uint64_t{1} : uint64_t{0}};
  MPI_Send(header, 3, MPI_UINT64_T, to, tag, MPI_COMM_WORLD);
  MPI_Send(sums.low.get(), static_cast<int>(kDoseCells), MPI_UINT64_T, to, tag, MPI_COMM_WORLD);
  if (sums.high) MPI_Send(sums.high.get(), static_cast<int>(kDoseCells), MPI_UINT64_T, to, tag, MPI_COMM_WORLD);
}

void receivePart(BatchSums& part, int from, int tag) {
  uint64_t header[3];
  MPI_Recv(header, 3, MPI_UINT64_T, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  part.kerma = (static_cast<u128>(header[1]) << 64) | header[0];
  MPI_Recv(part.low.get(), static_cast<int>(kDoseCells), MPI_UINT64_T, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  if (header[2] != 0)
    MPI_Recv(part.highWords(), static_cast<int>(kDoseCells), MPI_UINT64_T, from, tag, MPI_COMM_WORLD,
             MPI_STATUS_IGNORE);
  else
    part.high.reset();
  part.markAll();
}

// Bytes of any length from `from` to `to`, in pieces an int counts.
constexpr size_t kPiece = size_t{1} << 28;

void sendBytes(const std::string& bytes, int to) {
  const uint64_t length = bytes.size();
  MPI_Send(&length, 1, MPI_UINT64_T, to, 1, MPI_COMM_WORLD);
  for (size_t at = 0; at < bytes.size(); at += kPiece)
    MPI_Send(bytes.data() + at, static_cast<int>(std::min(kPiece, bytes.size() - at)), MPI_BYTE, to, 1, MPI_COMM_WORLD);
}

std::string receiveBytes(int from) {
  uint64_t length = 0;
  MPI_Recv(&length, 1, MPI_UINT64_T, from, 1, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  std::string bytes(length, '\0');
  for (size_t at = 0; at < bytes.size(); at += kPiece)
    MPI_Recv(bytes.data() + at, static_cast<int>(std::min(kPiece, bytes.size() - at)), MPI_BYTE, from, 1,
             MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return bytes;
}

// Every process's text, by rank, on every process.
std::vector<std::string> gatherTexts(int size, const std::string& text) {
  int length = static_cast<int>(text.size());
  std::vector<int> lengths(size), offsets(size);
  MPI_Allgather(&length, 1, MPI_INT, lengths.data(), 1, MPI_INT, MPI_COMM_WORLD);
  int all = 0;
  for (int r = 0; r < size; ++r) offsets[r] = all, all += lengths[r];
  std::string joined(static_cast<size_t>(all), '\0');
  MPI_Allgatherv(text.data(), length, MPI_CHAR, joined.data(), lengths.data(), offsets.data(), MPI_CHAR,
                 MPI_COMM_WORLD);
  std::vector<std::string> texts;
  for (int r = 0; r < size; ++r) texts.push_back(joined.substr(offsets[r], lengths[r]));
  return texts;
}

// Adds every process's moments into rank 0's: the wide sums as 128- and
// 256-bit integers with operations of their own.
void reduceMomentsToRoot(int rank, DoseMoments& m) {
  MPI_Datatype wide, wider;
  MPI_Type_contiguous(2, MPI_UINT64_T, &wide);
  MPI_Type_commit(&wide);
  MPI_Type_contiguous(4, MPI_UINT64_T, &wider);
  MPI_Type_commit(&wider);
  MPI_Op addWide, addWider;
  MPI_Op_create(addU128, 1, &addWide);
  MPI_Op_create(addU256, 1, &addWider);
  auto reduce = [rank](void* data, int count, MPI_Datatype type, MPI_Op op) {
    if (rank == 0)
      MPI_Reduce(MPI_IN_PLACE, data, count, type, op, 0, MPI_COMM_WORLD);
    else
      MPI_Reduce(data, nullptr, count, type, op, 0, MPI_COMM_WORLD);
  };
  // Every process runs with the same options, so every one holds the same
  // planes.
  auto reduceArray = [&](auto* values, MPI_Datatype type, MPI_Op op) {
    if (values) inPieces(kDosePlaneCells, [&](size_t first, int count) { reduce(values + first, count, type, op); });
  };
  for (PlaneSums* plane : {&m.primary, &m.scattered}) {
    reduceArray(plane->sum.get(), wide, addWide);
    reduceArray(plane->squares.get(), wider, addWider);
    reduceArray(plane->withAir.get(), wider, addWider);
  }
  reduceArray(m.primaryTimesScattered.get(), wider, addWider);
  reduce(&m.airSum, 1, wide, addWide);
  reduce(&m.airSumSquares, 1, wider, addWider);
  reduce(&m.batches, 1, MPI_INT64_T, MPI_SUM);
  reduce(m.regionSum.data(), kRegionFigures, wide, addWide);
  reduce(m.regionSumSquares.data(), kRegionFigures, wider, addWider);
  reduce(m.regionSumWithAir.data(), kRegionFigures, wider, addWider);
  MPI_Op_free(&addWider);
  MPI_Op_free(&addWide);
  MPI_Type_free(&wider);
  MPI_Type_free(&wide);
}

}  // namespace

MpiSession::MpiSession(int& argc, char**& argv) { MPI_Init(&argc, &argv); }
MpiSession::~MpiSession() { MPI_Finalize(); }

ProcessGroup MpiSession::group() const {
  ProcessGroup g;
  MPI_Comm_rank(MPI_COMM_WORLD, &g.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &g.size);
  const int rank = g.rank;
  const int size = g.size;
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
  g.sumCount = [](int64_t n) {
    int64_t total = 0;
    MPI_Allreduce(&n, &total, 1, MPI_INT64_T, MPI_SUM, MPI_COMM_WORLD);
    return total;
  };
  g.gather = [size](const std::string& text) { return gatherTexts(size, text); };
  g.barrier = [] { MPI_Barrier(MPI_COMM_WORLD); };
  g.addToRoot = [rank, size](const std::string& bytes, const std::function<void(const std::string&)>& add) {
    if (rank != 0) {
      sendBytes(bytes, 0);
      return;
    }
    for (int from = 1; from < size; ++from) add(receiveBytes(from));
  };
  g.abortAll = [](int status) { MPI_Abort(MPI_COMM_WORLD, status); };
  // Each holder but the last sends its one part; the last receives from the
  // holders before it in rank order. A process sends at most one part (of its
  // last batch, to a higher rank) and only after receiving those of its first
  // batch (from lower ranks), so the exchange cannot wait in a circle.
  // A tag needs only tell the parts of one span apart, and MPI guarantees
  // only tags up to 32767.
  g.addBatchParts = [rank](BatchSums& sums, int64_t batch, int first, int last) {
    if (first == last) return;
    const int tag = static_cast<int>(batch % 32768);
    if (rank != last) {
      sendPart(sums, last, tag);
      return;
    }
    BatchSums part;
    for (int from = first; from < last; ++from) {
      receivePart(part, from, tag);
      sums.add(part);
    }
  };
  g.reduceToRoot = [rank](DoseMoments& m) { reduceMomentsToRoot(rank, m); };
  return g;
}
