/*
 * Looks up single values in a chart's flat array, copies blocks of it into a snapshot and converts
 * doubles to and from a six-byte real. A lookup first checks the pair of kind and object, then
 * adds the object number to the start of the kind's block. The snapshot functions skip that check
 * and work on whole blocks. The six-byte conversion knows nothing of charts and turns what it
 * cannot represent into the pattern for UndefinedValue.
 */
#include "core/chart_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace core {
namespace {

// Keeps a lookup inside its block: Lat has ten entries, so object 12 there would read index 452,
// which belongs to RA.
bool AcceptsObject(int Kind, int Object) {
  if (Object < 0 || Object >= ObjectCount) return false;
  switch (Kind) {
    case cvLon:
    case cvSidLon:
    case cvNodeRelLon:
    case cvDeclLon:
      return true;
    case cvLat:
    case cvRA:
    case cvDecl:
    case cvTopoHousePos:
    case cvPhase:
      return Object <= 9;
    case cvHelioLon:
      return Object == 0 || (Object >= 2 && Object <= 9) || Object == 30 || Object == 34;
    case cvHelioLat:
      return Object >= 2 && Object <= 9;
    default:
      return false;
  }
}

// Needs a Kind that AcceptsObject has passed, since the default gives HelioLat for cvHelioLat and
// unknown kinds alike.
int BlockStart(int Kind) {
  switch (Kind) {
    case cvLon: return Lon;
    case cvLat: return Lat;
    case cvRA: return RA;
    case cvDecl: return Decl;
    case cvHelioLon: return HelioLon;
    case cvSidLon: return SidLon;
    case cvNodeRelLon: return NodeRelLon;
    case cvTopoHousePos: return TopoHousePos;
    case cvDeclLon: return DeclLon;
    case cvPhase: return Phase;
    default: return HelioLat;
  }
}

// N is deduced from the destination, so the snapshot array's size decides whether 10 or 40 entries
// are copied.
template <std::size_t N>
void CopyBlock(std::array<double, N>& Dest, const TChartRecord& Chart, int Start) {
  std::copy_n(Chart.Values.begin() + Start, N, Dest.begin());
}

}  // namespace

double ChartValue(const TChartRecord& Chart, int Kind, int Object) {
  if (!AcceptsObject(Kind, Object)) return UndefinedValue;
  return Chart.Values[BlockStart(Kind) + Object];
}

void CopyPositionSnapshot(TPositionSnapshot& D, const TChartRecord& Chart) {
  D.ObjectFlags = Chart.ObjectFlags;
  CopyBlock(D.Lon, Chart, Lon);
  CopyBlock(D.HelioLon, Chart, HelioLon);
  CopyBlock(D.DeclLon, Chart, DeclLon);
  CopyBlock(D.Decl, Chart, Decl);
  CopyBlock(D.Lat, Chart, Lat);
  CopyBlock(D.RA, Chart, RA);
  CopyBlock(D.HelioLat, Chart, HelioLat);
  CopyBlock(D.TopoHousePos, Chart, TopoHousePos);
  CopyBlock(D.Dist, Chart, Dist);
  CopyBlock(D.Phase, Chart, Phase);
  CopyBlock(D.SidLon, Chart, SidLon);
  CopyBlock(D.NodeRelLon, Chart, NodeRelLon);
}

void ClearPositionSnapshot(TPositionSnapshot& S) {
  S.Lon.fill(UndefinedValue);
  S.HelioLon.fill(UndefinedValue);
  S.DeclLon.fill(UndefinedValue);
  S.SidLon.fill(UndefinedValue);
  S.NodeRelLon.fill(UndefinedValue);
  // Entries 10 to 39 of Decl keep their old contents, as do the ObjectFlags.
  std::fill_n(S.Decl.begin(), 10, UndefinedValue);
  S.Lat.fill(UndefinedValue);
  S.RA.fill(UndefinedValue);
  S.HelioLat.fill(UndefinedValue);
  S.TopoHousePos.fill(UndefinedValue);
  S.Dist.fill(UndefinedValue);
  S.Phase.fill(UndefinedValue);
}

// Byte 0 holds the exponent, bytes 1 to 5 the fraction, low byte first, with the sign in the top
// bit of byte 5. -360 is 1.40625 * 2^8: exponent byte 0x89, last byte 0x34 | 0x80 = 0xB4.
void DoubleToReal48(double Value, std::uint8_t* Dest) {
  static constexpr std::uint8_t Undefined[6] = {0xA2, 0x00, 0x00, 0xF9, 0x02, 0x15};
  if (!std::isfinite(Value)) {
    std::memcpy(Dest, Undefined, 6);
    return;
  }
  // Zeroing first lets the early returns for zero, -0.0 and underflow leave a complete result.
  std::memset(Dest, 0, 6);
  if (Value == 0.0) return;
  const bool negative = Value < 0;
  int exponent = 0;
  // |Value| = m * 2^exponent with m in [0.5, 1); the six-byte real keeps 1.f * 2^(e-129).
  const double m = std::frexp(std::fabs(Value), &exponent);
  // 40 significant bits, the first dropped bit rounding halves up in magnitude.
  std::uint64_t mantissa = static_cast<std::uint64_t>(std::ldexp(m, 41));
  mantissa = (mantissa + 1) >> 1;
  if (mantissa >> 40) {  // rounding carried into a new leading bit
    mantissa >>= 1;
    ++exponent;
  }
  // m is half of 1.f, hence 128 and not 129: 1.0 is 0.5 * 2^1 and gets 129.
  const int biased = exponent + 128;
  if (biased <= 0) return;  // too small for the format: six zero bytes
  if (biased > 255) {
    std::memcpy(Dest, Undefined, 6);
    return;
  }
  Dest[0] = static_cast<std::uint8_t>(biased);
  // The leading bit is set in a normalised mantissa, so it is dropped and bit 39 is free for the
  // sign.
  const std::uint64_t fraction = mantissa & ((std::uint64_t{1} << 39) - 1);
  for (int i = 0; i < 5; ++i) Dest[1 + i] = static_cast<std::uint8_t>(fraction >> (8 * i));
  if (negative) Dest[5] |= 0x80;
}

void DoublesToReal48(const double* Source, std::uint8_t* Dest) {
  for (int i = 0; i < ObjectCount; ++i) DoubleToReal48(Source[i], Dest + 6 * i);
}

double Real48ToDouble(const std::uint8_t* S) {
  // A zero exponent byte means 0.0 whatever the other bytes hold.
  if (S[0] == 0) return 0.0;
  std::uint64_t fraction = 0;
  for (int i = 0; i < 5; ++i) fraction |= std::uint64_t{S[1 + i]} << (8 * i);
  const bool negative = (fraction >> 39) & 1;
  fraction &= (std::uint64_t{1} << 39) - 1;
  const double m = 1.0 + std::ldexp(static_cast<double>(fraction), -39);
  const double v = std::ldexp(m, S[0] - 129);
  return negative ? -v : v;
}

}  // namespace core
