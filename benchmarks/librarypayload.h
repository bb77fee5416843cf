// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_BENCHMARKS_LIBRARYPAYLOAD_H
#define AMBRIX_BENCHMARKS_LIBRARYPAYLOAD_H

#include <QtCore/QByteArray>

namespace AmbrixBenchmark {

// A payload of the size and shape the library sends.
inline QByteArray libraryPayload()
{
    // The text stops before the closing brace of the outer object, so the loop below can append
    // further members, each starting with its own comma.
    QByteArray payload = "{\"applicationVersion\":{\"value\":\"1.4.2\"},\"compiler\":{\"type\":\"GCC\",\"version\":\"12.2\"},"
                         "\"cpu\":{\"architecture\":\"x86_64\",\"count\":8},\"locale\":{\"language\":\"German\",\"region\":\"Austria\"},"
                         "\"opengl\":{\"type\":\"GL\",\"version\":\"4.6\",\"vendor\":\"Intel\",\"renderer\":\"Mesa Intel(R) UHD Graphics 630 (CFL GT2)\","
                         "\"glslVersion\":\"4.60\"},\"platform\":{\"os\":\"debian\",\"version\":\"12\"},\"qpa\":{\"name\":\"xcb\"},"
                         "\"qtVersion\":{\"value\":\"6.4.2\"},\"screens\":[{\"width\":2560,\"height\":1440,\"dpi\":109,\"devicePixelRatio\":1.25},"
                         "{\"width\":1920,\"height\":1080,\"dpi\":96,\"devicePixelRatio\":1}],\"startCount\":{\"value\":42},"
                         "\"usageTime\":{\"value\":86400}";
    // The condition tests the size, while the counter only makes each member name unique:
    // viewMode0, viewMode1 and so on. The last member is added whole, so the payload passes 2250
    // bytes by less than a hundred and remains valid JSON.
    for (int i = 0; payload.size() < 2250; ++i)
        payload += ",\"viewMode" + QByteArray::number(i) + "\":{\"list\":{\"property\":0.75},\"grid\":{\"property\":0.25},\"columns\":{\"property\":0}}";
    // Closes the object opened at the start of the first literal.
    return payload + '}';
}

} // namespace AmbrixBenchmark

#endif
