// The numpy reference file of the classifier tests and the integer test signal it was computed on.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace k3test
{

struct FFTReference
{
  std::vector<float> inRe, inIm;
  std::vector<double> outRe, outIm;
};

struct ClassifierReference
{
  std::map<unsigned, FFTReference> fft;   // by size
  std::map<std::string, double> features; // "32 flux" -> value
};

// Reads tests/classifier/fixtures/classifier_reference.txt; throws std::runtime_error when it cannot.
ClassifierReference loadClassifierReference();

// The fixture's test signal at 16 kHz and 16-bit scale (same integer formula as the Python script).
std::vector<float> classifierSignal(unsigned blocks);

} // namespace k3test
