#pragma once
// The program's own texts: captions, messages and error texts, in one place.
// All are UTF-8; "%1" marks where a value goes (QString::arg).

namespace Texts {


// Notices and warnings
inline constexpr char SelectFolder[] = "フォルダを選択してください。";
inline constexpr char MisCopyNotice[] = "コピーミスが有ります。\nMisCopy.txtに書き出しました。";
inline constexpr char WarningCaption[] = "警告";
inline constexpr char NameTakenSuffix[] = " は設定済みです。";
inline constexpr char WarningYes[] = "はい(&Y)";
inline constexpr char Cancel[] = "キャンセル";
inline constexpr char Ok[] = "OK";
inline constexpr char HelpFileMissing[] = "ヘルプファイル %1 が見つかりません。";

// Errors that end a command (shown by the error box)
inline constexpr char ListIndexError[] = "リストのインデックスが範囲を超えています (%1)";
inline constexpr char FileCreateError[] = "ファイル %1 を作成できません";
inline constexpr char FileOpenError[] = "ファイル %1 は開けません";
inline constexpr char StreamReadError[] = "ストリームからの読み込みエラー";
inline constexpr char StreamWriteError[] = "ストリームへの書き込みエラー";
inline constexpr char InvalidBitmap[] = "ビットマップイメージが不正です";
inline constexpr char JpegError[] = "JPEG エラー #%1";
inline constexpr char HeifError[] = "HEIF エラー #%1.%2";
inline constexpr char RawError[] = "RAW エラー #%1";
inline constexpr char ImageReaderError[] = "画像の読み込みエラー #%1";
// Pictures refused before they are decoded: too large to hold, unknown kind
inline constexpr char PictureTooLarge[] = "画像が大きすぎて表示できません (%1 × %2)";
inline constexpr char PictureFileTooLarge[] = "ファイル %1 は大きすぎて表示できません";
inline constexpr char OutOfMemory[] = "メモリが不足しています";
inline constexpr char UnknownPictureExt[] = "不明な画像ファイル拡張子 (%1)";

// Hints set in code (the others are in the window layouts)
inline constexpr char HintRename[] = "フォルダの名前を変更します";

// A running Add: its progress in the status bar, and the way to stop it
inline constexpr char AddProgress[] = "コピー中 %1 / %2 ファイル　%3 / %4 MB　%5 MB/秒　(Esc で中止)";
inline constexpr char AddProgressName[] = "コピーの進み具合";
inline constexpr char AddStop[] = "中止";
inline constexpr char AddStopHint[] = "コピーをすぐに止めます。コピー済みのファイルは残ります";
inline constexpr char AddStopped[] = "コピーを中止しました。%1 個のファイルをコピーしました。";

// A theme renamed whose pictures could not all be renumbered: the names that
// stayed, one a line, and how many more when the list is long
inline constexpr char RenameKeptNames[] = "次のファイルは名前を変更できませんでした:\n%1";
inline constexpr char RenameKeptMore[] = "ほか %1 個";

// Folder chooser
inline constexpr char ChooseFolderCaption[] = "ディレクトリの選択";
inline constexpr char ChooserFoldersName[] = "フォルダ一覧";
inline constexpr char ChooserFoldersHint[] = "ダブルクリックまたは Enter でフォルダを開きます";
inline constexpr char ChooserFilesName[] = "開いたフォルダのファイル一覧";

// Accessible names and descriptions (what screen readers say of a control)
inline constexpr char A11yThemeList[] = "テーマ一覧";
inline constexpr char A11yThemeFileList[] = "テーマのファイル一覧";
inline constexpr char A11ySourceFileList[] = "ソースファイル一覧";
inline constexpr char A11yBaseFolder[] = "ベースフォルダ";
inline constexpr char A11ySourceFolder[] = "ソースフォルダ";
inline constexpr char A11yBaseFolderBand[] = "ベースフォルダの行";
inline constexpr char A11ySourceFolderBand[] = "ソースフォルダの行";
inline constexpr char A11yMoreItems[] = "ほかの項目";
inline constexpr char A11yMenuBar[] = "メニューバー";
inline constexpr char A11yFileMenu[] = "ファイル";
inline constexpr char A11yToolsMenu[] = "補助";
inline constexpr char A11yHelpMenu[] = "ヘルプ";
inline constexpr char A11yThemeMenu[] = "テーマのメニュー";
inline constexpr char A11yAddButton[] = "追加 (Add)";
inline constexpr char A11ySourceFolderButton[] = "ソースフォルダ指定 (SourceFolder)";
inline constexpr char A11ySourceShown[] = "ソースフォルダ: %1";
inline constexpr char A11ySourceNotChosen[] = "ソースフォルダ: 未指定";
inline constexpr char A11yStatusBar[] = "ステータスバー";
inline constexpr char A11ySizeGrip[] = "ウィンドウのサイズ変更";
inline constexpr char A11yHorizontalScrollBar[] = "横スクロールバー";
inline constexpr char A11yVerticalScrollBar[] = "縦スクロールバー";
inline constexpr char A11yPreviewWindow[] = "画像のプレビュー";
inline constexpr char A11yPreviewNoPicture[] = "画像なし";
inline constexpr char A11yFolderNameWindow[] = "フォルダ名の入力 (New Folder)";
inline constexpr char A11yFolderName[] = "フォルダ名";
inline constexpr char A11yProgramIcon[] = "ペルモラのアイコン";
inline constexpr char A11yWarningIcon[] = "警告";
inline constexpr char A11yErrorIcon[] = "エラー";
inline constexpr char A11yOpenFolder[] = "開いたフォルダ: %1";

// Theme folder names: a name that would leave the base folder
inline constexpr char NameNotUsableSuffix[] = " はフォルダ名に使えません。";

// The help window
inline constexpr char HelpWindowTitle[] = "ペルモラ ヘルプ";
inline constexpr char HelpBody[] = "ヘルプ本文";
inline constexpr char HelpBackTip[] = "前に見ていたところへ戻ります (Alt+←)";
inline constexpr char HelpForwardTip[] = "戻る前のところへ進みます (Alt+→)";
inline constexpr char HelpContentsTip[] = "ヘルプの目次を表示します (Alt+Home)";
inline constexpr char HelpBackHint[] = "前に見ていたところへ戻ります";
inline constexpr char HelpForwardHint[] = "戻る前のところへ進みます";
inline constexpr char HelpContentsHint[] = "ヘルプの目次を表示します";
inline constexpr char HelpBack[] = "戻る";
inline constexpr char HelpForward[] = "進む";
inline constexpr char HelpContents[] = "目次";
inline constexpr char HelpClose[] = "閉じる";

// The view menu
inline constexpr char A11yViewMenu[] = "表示";

// Where a source file already stands (tooltip and accessible description of
// its entry): one line a place, then how many more there are
inline constexpr char FiledAt[] = "整理済み: %1";
inline constexpr char FiledMore[] = "ほか %1 件";
// The shot date and time in a source entry's tooltip, with shot order on.
inline constexpr char ShotAt[] = "撮影日時: %1";
inline constexpr char ShotAtFormat[] = "yyyy/MM/dd HH:mm:ss";
inline constexpr char A11ySourceMenu[] = "ソースファイルのメニュー";

// The command line (printed on the terminal; %1 is an argument as given)
inline constexpr char CommandLineUsage[] =
    "使い方: pelmora [オプション] [フォルダ]\n"
    "カメラの写真をテーマ別のフォルダに通し番号付きでコピーします。\n"
    "\n"
    "起動したときの作業フォルダがベースフォルダになります。\n"
    "フォルダを指定すると、そのフォルダをソースフォルダとして開きます。\n"
    "カメラのメモリーカード（DCIM フォルダのあるフォルダか DCIM フォルダ）なら、\n"
    "DCIM の中のフォルダのうち、名前順で最初の、ファイルのあるフォルダを開きます。\n"
    "\n"
    "オプション:\n"
    "  --source フォルダ    フォルダをソースフォルダとして開きます\n"
    "  -h, --help         この使い方を表示して終了します\n"
    "  --version          バージョンを表示して終了します\n"
    "\n"
    "終了ステータス: 0 正常、1 フォルダがない、2 コマンドラインの誤り\n";
inline constexpr char CommandLineVersion[] = "pelmora (ペルモラ) %1\n";
inline constexpr char CommandLineUnknownOption[] = "pelmora: 不明なオプションです: '%1'\n";
inline constexpr char CommandLineMissingFolder[] = "pelmora: オプション '%1' にはフォルダの指定が必要です\n";
inline constexpr char CommandLineUnexpectedValue[] = "pelmora: このオプションは値を取りません: '%1'\n";
inline constexpr char CommandLineSecondFolder[] = "pelmora: フォルダは1つだけ指定できます: '%1'\n";
inline constexpr char CommandLineSeeHelp[] = "詳しくは 'pelmora --help' を実行してください。\n";
inline constexpr char CommandLineNoFolder[] = "pelmora: フォルダがありません: '%1'\n";
inline constexpr char CommandLineNotFolder[] = "pelmora: フォルダではありません: '%1'\n";

} // namespace Texts
