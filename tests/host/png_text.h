// The text chunks of a PNG file read back with libpng. Header-only, for the runner's and the
// window's tests alike.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The text chunks of a PNG file, key and text, in file order; none when it cannot be read.
inline std::vector<std::pair<std::string, std::string>> png_texts(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> texts;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return texts;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // Reads to the end: chunks after the image data land in info too.
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        png_textp chunks = nullptr;
        const int n = png_get_text(png, info, &chunks, nullptr);
        for (int k = 0; k < n; ++k) {
            texts.emplace_back(chunks[k].key, std::string(chunks[k].text, chunks[k].text_length));
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return texts;
}

// The text of the last chunk with that key, empty when there is none.
inline std::string png_chunk_text(const std::string& path, const std::string& key) {
    std::string text;
    for (auto& [k, t] : png_texts(path)) {
        if (k == key) text = std::move(t);
    }
    return text;
}
