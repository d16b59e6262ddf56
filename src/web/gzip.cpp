#include "web/gzip.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <system_error>

namespace web {

namespace {

bool IsSpace(char C) { return C == ' ' || C == '\t'; }

std::string_view Trim(std::string_view S) {
  while (!S.empty() && IsSpace(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsSpace(S.back())) S.remove_suffix(1);
  return S;
}

bool EqualsNoCase(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char a, char b) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(a) == lower(b);
         });
}

// A weight in thousandths: "0" or "1", then optionally "." and up to three digits, at most 1.
// -1 for anything else.
int Thousandths(std::string_view Q) {
  if (Q.empty() || (Q[0] != '0' && Q[0] != '1')) return -1;
  int value = (Q[0] - '0') * 1000;
  if (Q.size() == 1) return value;
  if (Q[1] != '.' || Q.size() > 5) return -1;
  int scale = 100;
  for (char c : Q.substr(2)) {
    if (c < '0' || c > '9') return -1;
    value += (c - '0') * scale;
    scale /= 10;
  }
  return value <= 1000 ? value : -1;
}

// The weight of one element of the list ("coding" and its parameters, already split off);
// a weight that is not valid counts as 0.
int ElementWeight(std::string_view Parameters) {
  int weight = 1000;
  while (!Parameters.empty()) {
    const std::size_t semi = Parameters.find(';');
    const std::string_view p = Parameters.substr(0, semi);
    Parameters = semi == std::string_view::npos ? std::string_view() : Parameters.substr(semi + 1);
    const std::size_t eq = p.find('=');
    if (!EqualsNoCase(Trim(p.substr(0, eq)), "q")) continue;
    const int w = eq == std::string_view::npos ? -1 : Thousandths(Trim(p.substr(eq + 1)));
    weight = w < 0 ? 0 : w;
  }
  return weight;
}

// Each buffer zlib asks for is counted, so that a stream can tell what its state costs.
voidpf CountingAlloc(voidpf Opaque, uInt Items, uInt Size) {
  if (Size != 0 && Items > SIZE_MAX / Size) return Z_NULL;
  const std::size_t bytes = std::size_t(Items) * Size;
  void* p = std::malloc(bytes);
  if (p != nullptr) *static_cast<std::size_t*>(Opaque) += bytes;
  return p;
}

void CountingFree(voidpf, voidpf Address) { std::free(Address); }

void InitDeflate(z_stream& Z, int Level, int WindowBits, int MemLevel) {
  // 16 above the window bits: a gzip header and trailer around the deflate data.
  const int r = deflateInit2(&Z, Level, Z_DEFLATED, WindowBits + 16, MemLevel, Z_DEFAULT_STRATEGY);
  if (r == Z_MEM_ERROR) throw std::bad_alloc();
  if (r != Z_OK) throw std::invalid_argument("gzip: deflate settings refused");
}

// zlib counts in uInt; the buffers here never come near that, a caller's may.
uInt Clamp(std::size_t N) { return static_cast<uInt>(std::min<std::size_t>(N, UINT_MAX)); }

}  // namespace

bool AcceptsGzip(std::string_view AcceptEncoding) {
  bool named = false, namedRefused = false;
  bool starAccepted = false, starRefused = false;
  while (!AcceptEncoding.empty()) {
    const std::size_t comma = AcceptEncoding.find(',');
    const std::string_view element = AcceptEncoding.substr(0, comma);
    AcceptEncoding =
        comma == std::string_view::npos ? std::string_view() : AcceptEncoding.substr(comma + 1);
    const std::size_t semi = element.find(';');
    const std::string_view coding = Trim(element.substr(0, semi));
    if (coding.empty()) continue;  // empty list elements are allowed and mean nothing
    const bool refused =
        ElementWeight(semi == std::string_view::npos ? "" : element.substr(semi + 1)) == 0;
    if (EqualsNoCase(coding, "gzip") || EqualsNoCase(coding, "x-gzip")) {
      named = true;
      namedRefused = namedRefused || refused;
    } else if (coding == "*") {
      starAccepted = starAccepted || !refused;
      starRefused = starRefused || refused;
    }
  }
  if (named) return !namedRefused;
  return starAccepted && !starRefused;
}

std::string Gzip(std::string_view Data, int Level, int MemLevel) {
  // The smallest window that still reaches back over all of Data (deflate keeps 262 bytes of
  // look-ahead inside it), so that the result is the one the full window would give.
  int windowBits = 9;
  while (windowBits < GzipWindowBits && (std::size_t(1) << windowBits) - 262 < Data.size())
    ++windowBits;
  z_stream z{};
  std::size_t stateBytes = 0;
  z.zalloc = CountingAlloc;
  z.zfree = CountingFree;
  z.opaque = &stateBytes;
  InitDeflate(z, Level, windowBits, MemLevel);
  std::string out;
  try {
    out.resize(deflateBound(&z, Clamp(Data.size())));
  } catch (...) {
    deflateEnd(&z);
    throw;
  }
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  int r = Z_OK;
  // One call takes it all (deflateBound is enough room); the loop is only for data beyond
  // what one uInt can count.
  while (r == Z_OK) {
    z.avail_in = Clamp(Data.size() - (reinterpret_cast<const char*>(z.next_in) - Data.data()));
    z.avail_out = Clamp(out.size() - (reinterpret_cast<char*>(z.next_out) - out.data()));
    r = deflate(&z, Z_FINISH);
  }
  const std::size_t size = z.total_out;
  deflateEnd(&z);
  if (r != Z_STREAM_END) throw std::runtime_error("gzip: deflate failed");
  out.resize(size);
  return out;
}

struct TGzipState {
  z_stream Z{};
  std::size_t Bytes = 0;
};

TGzipStream::TGzipStream(int Level, int MemLevel) : State(std::make_unique<TGzipState>()) {
  State->Z.zalloc = CountingAlloc;
  State->Z.zfree = CountingFree;
  State->Z.opaque = &State->Bytes;
  InitDeflate(State->Z, Level, GzipWindowBits, MemLevel);
}

TGzipStream::~TGzipStream() {
  if (State) deflateEnd(&State->Z);
}

TGzipStream::TGzipStream(TGzipStream&&) noexcept = default;

TGzipStream& TGzipStream::operator=(TGzipStream&& Other) noexcept {
  if (this != &Other) {
    if (State) deflateEnd(&State->Z);
    State = std::move(Other.State);
    Ending = Other.Ending;
    Done = Other.Done;
    SinceOutput = Other.SinceOutput;
  }
  return *this;
}

std::size_t TGzipStream::StateBytes() const { return State ? State->Bytes : 0; }

std::size_t TGzipStream::Step(std::string_view& Input, std::span<char> Output, bool Last) {
  if (Done || Output.empty()) return 0;
  // Once deflate has been told to finish it accepts nothing else.
  Ending = Ending || Last;
  z_stream& z = State->Z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Input.data()));
  z.avail_in = Clamp(Input.size());
  z.next_out = reinterpret_cast<Bytef*>(Output.data());
  z.avail_out = Clamp(Output.size());
  const auto taken = [&] { return Clamp(Input.size()) - z.avail_in; };
  const auto written = [&] { return Clamp(Output.size()) - z.avail_out; };

  int r = deflate(&z, Ending ? Z_FINISH : Z_NO_FLUSH);
  // deflate with no flush emits a block only when its symbol buffer is full, which for text
  // can take many pieces. Ending the block here keeps each step to one piece of deflating
  // and sends the client something for it; the next block starts with the window intact.
  if (r == Z_OK && !Ending && written() == 0 && SinceOutput + taken() >= GzipPieceBytes)
    r = deflate(&z, Z_BLOCK);
  // Z_BUF_ERROR only says that there was nothing to do.
  if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
    throw std::runtime_error("gzip: deflate failed");
  Done = r == Z_STREAM_END;
  SinceOutput = written() > 0 ? 0 : SinceOutput + taken();
  Input.remove_prefix(taken());
  return written();
}

TGzipFileReader::TGzipFileReader(int F, int Level, int MemLevel)
    : Fd(F),
      Stream(Level, MemLevel),
      Buffers(std::make_unique<char[]>(GzipPieceBytes + GzipOutputBytes)) {
  struct stat st {};
  if (::fstat(Fd, &st) != 0) throw std::system_error(errno, std::generic_category(), "fstat");
  Size = static_cast<std::uint64_t>(st.st_size);
}

std::size_t TGzipFileReader::MemoryBytes() const {
  return Stream.StateBytes() + GzipPieceBytes + GzipOutputBytes;
}

// A step that takes a whole piece always yields bytes (TGzipStream::Step), and so does every
// step once the file is read, so the loop deflates at most twice: the rest of a piece that a
// full output buffer left over may go in without output, then the next piece does.
std::string_view TGzipFileReader::Next() {
  char* const in = Buffers.get();
  char* const out = in + GzipPieceBytes;
  while (!Stream.Finished()) {
    if (Pending.empty() && Read < Size) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(Size - Read, GzipPieceBytes));
      const ssize_t n = ::pread(Fd, in, want, static_cast<off_t>(Read));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "read");
      }
      if (n == 0) throw std::system_error(EIO, std::generic_category(), "file ended early");
      Read += static_cast<std::uint64_t>(n);
      Pending = std::string_view(in, static_cast<std::size_t>(n));
    }
    const std::size_t n = Stream.Step(Pending, {out, GzipOutputBytes}, Read == Size);
    if (n > 0) return {out, n};
  }
  return {};
}

}  // namespace web
