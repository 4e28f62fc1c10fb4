#include "pdf_text.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <qpdf/JSON.hh>  // ahead of QPDF*.hh, whose vectors of JSON need the whole type
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace duskfern {
namespace {

namespace fs = std::filesystem;

std::string cmap(const std::string& body) {
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
           body + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

TEST(UnifiedIdeograph, GivesTheIdeographARadicalOrStrokeIsCopiedAs) {
    const struct {
        char32_t from, to;
    } table[] = {
        {U'⽂', U'文'}, {U'⽣', U'生'}, {U'⼤', U'大'}, {U'⻅', U'见'},  // Kangxi and supplement radicals
        {U'⻚', U'页'}, {U'㇐', U'一'},                                  // a supplement radical, a stroke
        {U'文', U'文'}, {U'A', U'A'},   {U'⺀', U'⺀'},                  // ideographs, Latin, a radical with none
    };
    for (const auto& row : table)
        EXPECT_EQ(unified_ideograph(row.from), row.to) << std::hex << static_cast<unsigned>(row.from);
}

TEST(MendToUnicodeCmap, ReplacesRadicalsWhereverTheMapPutsThem) {
    const struct {
        const char* name;
        std::string body;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } table[] = {
        {"single codes",
         "2 beginbfchar\n<0003> <2F42>\n<0004> <0041>\nendbfchar\n",
         {"<0003> <6587>", "<0004> <0041>"},
         {"2F42"}},
        {"a counted range across radicals, split into single codes",
         "1 beginbfrange\n<0010> <0012> <2F62>\nendbfrange\n",
         {"<0010> <7518>", "<0011> <751F>", "<0012> <7528>"},
         {"2F6"}},
        {"a listed range",
         "1 beginbfrange\n<0020> <0021> [<2F24> <4E00>]\nendbfrange\n",
         {"<0020> <5927>", "<0021> <4E00>"},
         {"2F24"}},
        {"a range of other characters kept as it is beside a mended code",
         "1 beginbfchar\n<0003> <2EC5>\nendbfchar\n1 beginbfrange\n<0030> <0039> <0030>\nendbfrange\n",
         {"<0003> <89C1>", "<0030> <0039> <0030>"},
         {"2EC5"}},
        {"a code for two characters, one of them a radical, and one beyond the first plane",
         "2 beginbfchar\n<0005> <00662F42>\n<0006> <D840DC00>\nendbfchar\n",
         {"<0005> <00666587>", "<0006> <D840DC00>"},
         {"2F42"}},
    };
    for (const auto& row : table) {
        const auto mended = mend_to_unicode_cmap(cmap(row.body));
        ASSERT_TRUE(mended) << row.name;
        for (const auto& part : row.present)
            EXPECT_NE(mended->find(part), std::string::npos) << row.name << "\n" << *mended;
        for (const auto& part : row.absent)
            EXPECT_EQ(mended->find(part), std::string::npos) << row.name << "\n" << *mended;
        EXPECT_FALSE(mend_to_unicode_cmap(*mended)) << row.name << ": a mended map needs nothing more";
    }
}

TEST(MendToUnicodeCmap, LeavesAloneAMapWithoutRadicalsOrOneItCannotRead) {
    for (const std::string& text : {
             cmap("1 beginbfchar\n<0003> <6587>\nendbfchar\n"),
             cmap("1 beginbfchar\n<0003> <2F42> <0004>\nendbfchar\n"),    // a pair cut short
             cmap("1 beginbfrange\n<0010> <0120> <2F42>\nendbfrange\n"),  // codes differing in more than the last byte
             std::string("<0003> <2F42> beginbfchar"),                    // no code space
             std::string("\x01\x02 not a map ((("),
         })
        EXPECT_FALSE(mend_to_unicode_cmap(text)) << text;
}

/// A one-page PDF whose font maps code 3 to `destination` (4 hex digits) in its ToUnicode map.
fs::path write_pdf(const fs::path& file, const std::string& destination) {
    QPDF pdf;
    pdf.emptyPDF();
    auto map = pdf.newStream(cmap("1 beginbfchar\n<0003> <" + destination + ">\nendbfchar\n"));
    auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type0 /BaseFont /Test >>"));
    font.replaceKey("/ToUnicode", map);
    auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
    auto resources = QPDFObjectHandle::newDictionary();
    auto fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    resources.replaceKey("/Font", fonts);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream("BT /F1 12 Tf 72 700 Td <0003> Tj ET"));
    QPDFPageDocumentHelper(pdf).addPage(page, false);
    QPDFWriter writer(pdf, file.c_str());
    writer.write();
    return file;
}

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MendPdfText : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("duskfern-pdf-text-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(MendPdfText, RewritesTheMapsOfAPrintedFileAndKeepsItsPages) {
    const auto file = write_pdf(m_dir / "report.pdf", "2F42");
    const auto mended = mend_pdf_text(file);
    ASSERT_TRUE(mended) << mended.error();
    EXPECT_EQ(mended->pages, 1);
    EXPECT_EQ(mended->maps_mended, 1);
    EXPECT_FALSE(fs::exists(m_dir / "report.pdf.part"));

    QPDF again;
    again.processFile(file.c_str());
    int maps = 0;
    for (auto& object : again.getAllObjects()) {
        if (!object.isDictionary() || !object.hasKey("/ToUnicode")) continue;
        const auto data = object.getKey("/ToUnicode").getStreamData();
        const std::string text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        EXPECT_NE(text.find("<0003> <6587>"), std::string::npos) << text;
        ++maps;
    }
    EXPECT_EQ(maps, 1);
    EXPECT_EQ(QPDFPageDocumentHelper(again).getAllPages().size(), 1u);
}

TEST_F(MendPdfText, LeavesAFileWithNothingToMendByteForByte) {
    const auto file = write_pdf(m_dir / "plain.pdf", "6587");
    const auto before = bytes_of(file);
    const auto mended = mend_pdf_text(file);
    ASSERT_TRUE(mended) << mended.error();
    EXPECT_EQ(mended->maps_mended, 0);
    EXPECT_EQ(bytes_of(file), before);
}

TEST_F(MendPdfText, ReportsAFileThatIsNoPdfAndLeavesIt) {
    const auto file = m_dir / "broken.pdf";
    std::ofstream(file) << "not a pdf";
    EXPECT_FALSE(mend_pdf_text(file));
    EXPECT_EQ(bytes_of(file), "not a pdf");
}

}  // namespace
}  // namespace duskfern
