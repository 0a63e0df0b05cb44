#pragma once

#include <QString>

#include <memory>

class GNHTTP;
class TravokWebServiceClient;

// The download of a job's file from the link the web service gave.
namespace JobRequests {

// The download object for the link, given its URL, made by the client that asked the service for
// it: the link's host is reached over the address families the service was (IPv6 as IPv4). Only
// http and https links with a host are taken; the server's certificate is checked unless the link
// names this machine. Failures throw std::runtime_error.
std::unique_ptr<GNHTTP> PrepareDownload(const QString& link, TravokWebServiceClient& client);
// Streams the download's link into the file. Failures throw std::runtime_error: "Failed to download
// job. " with what the link answered (its status, and where a redirect points) or the network
// library's text (a refused certificate with the reason); the free-space refusal with its own text.
void Download(GNHTTP& download, const QString& file);
// The Content-Encoding labels of the download's answer when they name no content coding ("utf-8",
// "binary"): the file is then what came, as it came. Empty otherwise.
QString LabelsNamingNoCoding(GNHTTP& download);

}  // namespace JobRequests
