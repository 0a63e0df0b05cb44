#include "foundation/core/GFileKind.h"

namespace {

struct BuiltInKind {
    int32 kind;
    int32 nameID;
    const char* extension;
    const char* creator;
    const char* type;
};

// Registration order decides lookups by codes and which kind an extension finds.
// The maker's own document types use the creator "VLMR" (see GFileKindNames.cpp).
const BuiltInKind kBuiltInKinds[] = {
    {1, 7000, "pdf", "CARO", "PDF "},   {2, 7001, "vwf", "VLMR", "VWFL"},
    {3, 7002, "vpf", "VLMR", "VPFP"},   {4, 7003, "vlog", "????", "TEXT"},
    {5, 7004, "vjt", "VLMR", "VJOB"},   {6, 7005, "icc", "sync", "prof"},
    {7, 7005, "icm", "sync", "prof"},   {8, 7005, "pf", "KCMM", "prof"},
    {9, 7006, "tmp", "????", "TEXT"},   {12, 7010, "joboptions", "DSTL", "JOpt"},
    {14, 7007, "txt", "????", "TEXT"},  {15, 7008, "ps", "LMAN", "TEXT"},
    {16, 7009, "qpo", "LMAN", "XQPO"},  {17, 7011, "qpj", "XPR3", "XQPJ"},
    {18, 7012, "pdfs", "LMAN", "TEXT"}, {19, 7013, "prst", "LMAN", "TEXT"},
    {20, 7014, "vhf", "VLMR", "VHOT"},  {21, 7015, "ppd", "ALD5", "TEXT"},
    {10, 7016, "exe", "????", "APPL"},  {13, 7017, "vset", "VLMR", "VSET"},
    {22, 7018, "vrpt", "VLMR", "VRPT"}, {23, 7019, "printsettings", "????", "????"},
    {24, 7020, "vcol", "VLMR", "VCOL"}, {25, 7022, "varc", "????", "????"},
    {26, 7023, "xml", "????", "????"},  {27, 7024, "xml", "XPR3", "XML "},
    {28, 7025, "xml", "XPR3", "XML "},  {29, 7026, "vimp", "VLMR", "VIMP"},
    {30, 7027, "vmrk", "VLMR", "VMRK"}, {31, 7028, "vbar", "VLMR", "VBAR"},
    {32, 7029, "vfnt", "VLMR", "VFNT"}, {33, 7228, "vink", "VLMR", "VINK"},
    {34, 7229, "vspt", "VLMR", "VSPT"}, {35, 7230, "vdic", "VLMR", "VDIC"},
    {36, 7231, "csv", "????", "TEXT"},  {37, 7232, "act", "8BIM", "8BCT"},
    {38, 7233, "aco", "8BIM", "8BCO"},  {39, 7234, "ase", "ART5", "ASE "},
    {40, 7235, "vtpl", "VLMR", "VTPL"}, {41, 7236, "vlay", "VLMR", "VLAY"},
    {43, 7237, "vout", "VLMR", "VOUT"}, {42, 7237, "vout2", "VLMR", "VOU2"},
    {44, 7238, "vpkg", "VLMR", "VPKG"}, {45, 7239, "vplg", "VLMR", "VPLG"},
};

}  // namespace

void GFileKind::InitTable()
{
    RegisterNames();
    for (const BuiltInKind& row : kBuiltInKinds)
        Register(row.nameID, GString(row.extension), row.creator, row.type, row.kind);
}
