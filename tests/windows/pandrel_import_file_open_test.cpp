#include "forms/volumes.h"
#include "windows_fixture.h"

namespace windows::testing {
namespace {

// Volumes that are temporary folders, one of which can be taken out of its drive.
class FakeVolumes final : public forms::VolumeService {
 public:
  FakeVolumes(QString system, QString floppy) : system_(system + "/"), floppy_(floppy + "/") {}
  QList<forms::Volume> Volumes() const override {
    return {{system_, QStringLiteral("system")}, {floppy_, QStringLiteral("floppy")}};
  }
  bool IsReady(const QString& root) const override { return root != floppy_ || floppy_ready; }
  QString floppy() const { return floppy_; }
  bool floppy_ready = false;

 private:
  QString system_, floppy_;
};

TEST_F(WindowsTest, SelectBuildsThePathAndOpensTheManagerForACardfile) {
  const std::string cardfile = CardfileBuilder().Card("Alpha", "one").Build();
  folder().Write("ADDRESS.CRD", cardfile);
  std::filesystem::create_directory(folder().path() / "DATA");
  folder().Write("DATA/ADDRESS.CRD", cardfile);

  PandrelImportFileOpen& window = FileOpen();
  window.Show();
  window.Dir1->SetPath(FromPath(folder().path() / "DATA"));
  ASSERT_EQ(window.File1->count(), 1);
  window.File1->setCurrentRow(0);
  Click(window.cmdOpen);
  EXPECT_EQ(program().ImportPath, FromPath(folder().path() / "DATA" / "ADDRESS.CRD"));
  EXPECT_TRUE(window.isHidden());
  ASSERT_NE(Manager(), nullptr);
  EXPECT_EQ(Manager()->lblImportFile->Caption(), "File to Import: ADDRESS.CRD");
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(WindowsTest, SelectWithoutAFileChangesNothing) {
  folder().Write("a.crd", CardfileBuilder().Build());
  PandrelImportFileOpen& window = FileOpen();
  window.Show();
  window.Dir1->SetPath(FromPath(folder().path()));
  Click(window.cmdOpen);
  EXPECT_FALSE(window.isHidden());
  EXPECT_FALSE(program().pandrelImport.IsLoaded());
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(WindowsTest, SelectRefusesAFileWithoutTheSignature) {
  folder().Write("records.crd", pandrel::testing::TitleRecord("Saved cards, not MGC at the start"));
  Select("records.crd");
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "Not a Windows 3.1 cardfile");
  EXPECT_EQ(boxes_.shown()[0].title, "Pandrel Import");
  EXPECT_EQ(boxes_.shown()[0].style, 64);
  EXPECT_FALSE(FileOpen().isHidden());
  EXPECT_FALSE(program().pandrelImport.IsLoaded());
}

TEST_F(WindowsTest, ADriveThatIsNotReadyCanBeRetriedOrGivenUp) {
  const TempFolder floppy;
  FakeVolumes volumes(FromPath(folder().path()), FromPath(floppy.path()));
  forms::ScopedVolumeService scoped(volumes);
  PandrelImportFileOpen& window = FileOpen();
  window.Show();

  // Retry after the disk went in: the lists move to it.
  boxes_.Answer(forms::msgbox::kRetry);
  program().pandrelImportFileOpen.Get()->Drive1->SetDrive(volumes.floppy());
  // The first attempt failed and asked; the scripted Retry finds the drive still out, and the
  // unscripted second question gives up.
  ASSERT_GE(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "Drive not ready");
  EXPECT_EQ(boxes_.shown()[0].title, "Pandrel");
  EXPECT_EQ(boxes_.shown()[0].style, 64 + 5);
  EXPECT_EQ(window.Drive1->Drive(), forms::VolumeOf(FromPath(folder().path())));

  volumes.floppy_ready = true;
  window.Drive1->SetDrive(volumes.floppy());
  EXPECT_EQ(window.Dir1->Path(), volumes.floppy());
  EXPECT_EQ(window.File1->Path(), window.Dir1->Path());
}

TEST_F(WindowsTest, ClosingTheSelectionEndsTheProgramUnlessAnotherWindowIsLoaded) {
  int ended = 0;
  forms::SetLastFormUnloadedHandler([&ended] { ++ended; });
  FileOpen().Show();
  program().pandrelImportHelpMan.Load().Show();
  FileOpen().close();
  EXPECT_FALSE(program().pandrelImportFileOpen.IsLoaded());
  EXPECT_EQ(ended, 0);
  program().pandrelImportHelpMan.Get()->close();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(forms::LoadedFormCount(), 0);
  forms::SetLastFormUnloadedHandler(nullptr);
}

}  // namespace
}  // namespace windows::testing
