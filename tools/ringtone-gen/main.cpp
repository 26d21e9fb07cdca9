// Writes the program's ringtone to the WAV file named on the command line.

#include "ringtone_synth.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s <arquivo.wav>\n", argv[0]);
        return 2;
    }
    const std::string wav =
        zadi::ringtone::wavFile(zadi::ringtone::synthesize(), zadi::ringtone::sampleRate);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "não foi possível escrever %s\n", argv[1]);
        return 1;
    }
    return 0;
}
