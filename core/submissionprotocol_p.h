// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SUBMISSIONPROTOCOL_P_H
#define AMBRIX_SUBMISSIONPROTOCOL_P_H

#include <QtCore/QLatin1String>

// The names the library and a feedback server agree on: where a product's
// submissions go, the headers of a submission and the members of the answer.
// The library and ambrix-receiver both read them from here.
namespace Ambrix::SubmissionProtocol {

// Below the feedback server's address, followed by the product identifier.
inline constexpr QLatin1String submitPath("receiver/submit/");

// Names one submission across its retries, so a server stores it once.
inline constexpr char idempotencyKeyHeader[] = "Idempotency-Key";

// The answer to a submission: an object whose "surveys" array holds objects
// with these members.
inline constexpr QLatin1String surveysMember("surveys");
inline constexpr QLatin1String surveyUuidMember("uuid");
inline constexpr QLatin1String surveyUrlMember("url");
inline constexpr QLatin1String surveyTargetMember("target");

} // namespace Ambrix::SubmissionProtocol

#endif
