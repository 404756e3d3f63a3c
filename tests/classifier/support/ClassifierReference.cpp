/*
 * Loads the fixture of numpy FFT results and feature values, and builds a deterministic integer
 * test signal. Each "fft n" line selects the map entry that the following in_re, in_im, out_re and
 * out_im lines fill, so those lines must come after an fft line.
 */
#include "ClassifierReference.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace k3test
{

ClassifierReference loadClassifierReference()
{
  const std::string path = std::string(K3_SOURCE_DIR) + "/tests/classifier/fixtures/classifier_reference.txt";
  std::ifstream in(path);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  ClassifierReference ref;
  FFTReference* current = nullptr;
  std::string line;
  while (std::getline(in, line))
  {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "fft")
    {
      unsigned n = 0;
      words >> n;
      current = &ref.fft[n];
    }
    else if (tag == "in_re" || tag == "in_im")
    {
      // Each data line appends to its vector, so repeated lines extend one entry rather than
      // replacing it.
      std::vector<float>& v = tag == "in_re" ? current->inRe : current->inIm;
      for (std::string w; words >> w;)
        v.push_back(std::stof(w));
    }
    else if (tag == "out_re" || tag == "out_im")
    {
      std::vector<double>& v = tag == "out_re" ? current->outRe : current->outIm;
      for (std::string w; words >> w;)
        v.push_back(std::stod(w));
    }
    else if (tag == "feature")
    {
      std::string blocks, name;
      double value = 0;
      words >> blocks >> name >> value;
      // Features are keyed by the block count and name joined by a space.
      ref.features[blocks + " " + name] = value;
    }
  }
  return ref;
}

std::vector<float> classifierSignal(unsigned blocks)
{
  // Each run of 1600 samples takes its triangle period from this table, cycling through it every
  // eight runs.
  static const int periods[8] = {16, 23, 37, 11, 50, 29, 8, 41};
  std::vector<float> x(size_t(blocks) * 1024);
  uint64_t seed = 1;
  for (int64_t n = 0; n < int64_t(x.size()); ++n)
  {
    seed = (seed * 1103515245u + 12345u) & 0x7fffffffu;
    const int64_t noise = int64_t((seed >> 8) % 31) - 15;
    const int64_t seg = n / 1600, p = periods[seg % 8];
    // tri runs from 0 up to below 4096 over one period. t rises from -1024 to 1024 and falls back,
    // which gives a triangle wave.
    const int64_t tri = 4 * (n % p) * 1024 / p;
    const int64_t t = tri < 2048 ? tri - 1024 : 3072 - tri;
    // The first 1000 samples of every 5000 are zero apart from the noise of -15 to 15. The
    // amplitude steps from 8 to 20 by segment, and every value is an integer, so it is exact in
    // float.
    const int64_t gate = n % 5000 >= 1000 ? 1 : 0;
    const int64_t amp = 8 + (seg * 5) % 13;
    x[n] = float(gate * amp * t + noise);
  }
  return x;
}

} // namespace k3test
