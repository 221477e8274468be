<?xml version='1.0' encoding='utf-8'?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>BrowserPanel</name>
    <message>
        <source>Файл %1 не найден</source>
        <translation>File %1 not found</translation>
    </message>
    <message>
        <source>Не удалось открыть папку %1</source>
        <translation>Cannot open the folder %1</translation>
    </message>
    <message>
        <source>Версия 0.3 от 25 Июня 96</source>
        <translation>Current folder</translation>
    </message>
</context>
<context>
    <name>ConversionController</name>
    <message>
        <source>кадр %1 из %2</source>
        <translation>frame %1 of %2</translation>
    </message>
    <message>
        <source>кадр %1</source>
        <translation>frame %1</translation>
    </message>
    <message>
        <source>Файл %1 не помечен как завершённый: так его записывают многие программы. Преобразовать его?</source>
        <translation>The file %1 is not marked as finished, as many programs write it. Convert it?</translation>
    </message>
    <message>
        <source>Незавершённый флик</source>
        <translation>Unfinished FLIC file</translation>
    </message>
    <message>
        <source>Больше не спрашивать</source>
        <translation>Do not ask again</translation>
    </message>
    <message>
        <source>Файл %1 записан не так, как читается по заголовку: %2.
Прочитать его, как показывают проигрыватели?</source>
        <translation>The file %1 is not written as its header says: %2.
Read it as players show it?</translation>
    </message>
    <message>
        <source>Флик другого формата</source>
        <translation>FLIC file of another kind</translation>
    </message>
    <message>
        <source>%1: сохранено кадров: %2</source>
        <translation>%1: frames saved: %2</translation>
    </message>
    <message>
        <source>%1: преобразование прервано, сохранено кадров: %2</source>
        <translation>%1: conversion cancelled, frames saved: %2</translation>
    </message>
    <message>
        <source>%1: преобразование не закончено (%2), сохранено кадров: %3</source>
        <translation>%1: conversion not finished (%2), frames saved: %3</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>FilterComboBox</name>
    <message>
        <source>Анимационные ролики</source>
        <translation>Animations</translation>
    </message>
    <message>
        <source>All files (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>Ролики IMG (*.img)</source>
        <translation>IMG animations (*.img)</translation>
    </message>
    <message>
        <source>АниПро фильм (*.flc)</source>
        <translation>FLC animations (*.flc)</translation>
    </message>
    <message>
        <source>Ани фильм (*.fli)</source>
        <translation>FLI animations (*.fli)</translation>
    </message>
    <message>
        <source>Autodesk flics</source>
        <translation>Autodesk FLIC animations (*.flc;*.fli)</translation>
    </message>
    <message>
        <source>Image Files (*.bmp, *.ico, *.wmf)</source>
        <translation>Image files (*.bmp, *.ico, *.wmf)</translation>
    </message>
    <message>
        <source>Bitmap Files (*.bmp)</source>
        <translation>Bitmap files (*.bmp)</translation>
    </message>
    <message>
        <source>Icons (*.ico)</source>
        <translation>Icons (*.ico)</translation>
    </message>
    <message>
        <source>Библиотеки KDX (*.kdx)</source>
        <translation>KDX libraries (*.kdx)</translation>
    </message>
    <message>
        <source>Анимации GIF и WebP (*.gif;*.webp)</source>
        <translation>GIF and WebP animations (*.gif;*.webp)</translation>
    </message>
    <message>
        <source>Нумерованные рисунки (*.png;*.bmp;*.jpg;*.tga;*.tif;*.webp)</source>
        <translation>Numbered pictures (*.png;*.bmp;*.jpg;*.tga;*.tif;*.webp)</translation>
    </message>
    <message>
        <source>Aseprite (*.aseprite *.ase)</source>
        <translation>Aseprite (*.aseprite *.ase)</translation>
    </message>
</context>
<context>
    <name>HelpWindow</name>
    <message>
        <source>Справка: Zorvan</source>
        <translation>Help: Zorvan</translation>
    </message>
    <message>
        <source>&amp;Содержание</source>
        <translation>&amp;Contents</translation>
    </message>
    <message>
        <source>&amp;Назад</source>
        <translation>&amp;Back</translation>
    </message>
    <message>
        <source>&amp;Закрыть</source>
        <translation>&amp;Close</translation>
    </message>
</context>
<context>
    <name>ImageView</name>
    <message>
        <source>Undo (Ctrl+Z)</source>
        <translation>Undo (Ctrl+Z)</translation>
    </message>
    <message>
        <source>Redo (Ctrl+Shift+Z, Ctrl+Y)</source>
        <translation>Redo (Ctrl+Shift+Z, Ctrl+Y)</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Fit Best</source>
        <translation>Best fit</translation>
    </message>
    <message>
        <source>Fit to Width</source>
        <translation>Fit to width</translation>
    </message>
    <message>
        <source>Fit to Height</source>
        <translation>Fit to height</translation>
    </message>
    <message>
        <source>Fit in Window</source>
        <translation>Fit in window</translation>
    </message>
    <message>
        <source>Fit Release</source>
        <translation>No fit</translation>
    </message>
    <message>
        <source>Rotate 90</source>
        <translation>Rotate 90° right</translation>
    </message>
    <message>
        <source>Rotate 270</source>
        <translation>Rotate 90° left</translation>
    </message>
    <message>
        <source>Rotate 180</source>
        <translation>Rotate 180°</translation>
    </message>
    <message>
        <source>Flip Horizontal</source>
        <translation>Flip horizontally</translation>
    </message>
    <message>
        <source>Flip Vertical</source>
        <translation>Flip vertically</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>Image Information</source>
        <translation>Image information</translation>
    </message>
    <message>
        <source>Draw</source>
        <translation>Draw</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Pictures (%1);;All files (*)</source>
        <translation>Pictures (%1);;All files (*)</translation>
    </message>
    <message>
        <source>%1 cannot be read as a picture.</source>
        <translation>%1 cannot be read as a picture.</translation>
    </message>
    <message>
        <source>BMP pictures (*.bmp);;PNG pictures (*.png);;All files (*)</source>
        <translation>BMP pictures (*.bmp);;PNG pictures (*.png);;All files (*)</translation>
    </message>
    <message>
        <source>%1 cannot be written.</source>
        <translation>%1 cannot be written.</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>%1 cannot be written: %2</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>Flip</source>
        <translation>Flip</translation>
    </message>
    <message>
        <source>Size: %1 × %2 pixels
Colours: 24 bits a pixel
Shown at: %3 %</source>
        <translation>Size: %1 × %2 pixels
Colours: 24 bits a pixel
Shown at: %3 %</translation>
    </message>
    <message>
        <source> × %1 %</source>
        <translation> × %1 %</translation>
    </message>
    <message>
        <source>Open</source>
        <comment>undo step</comment>
        <translation>Open</translation>
    </message>
    <message>
        <source>Paste</source>
        <comment>undo step</comment>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Crop</source>
        <comment>undo step</comment>
        <translation>Crop</translation>
    </message>
</context>
<context>
    <name>LibraryViewer</name>
    <message>
        <source>%1 — библиотека KDX</source>
        <translation>%1 — KDX library</translation>
    </message>
    <message>
        <source>Библиотека KDX</source>
        <translation>KDX library</translation>
    </message>
    <message>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Длина кодов</source>
        <translation>Code length</translation>
    </message>
    <message>
        <source>Смещение</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Запись</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Первый кадр (Home)</source>
        <translation>First frame (Home)</translation>
    </message>
    <message>
        <source>Предыдущий кадр (←)</source>
        <translation>Previous frame (←)</translation>
    </message>
    <message>
        <source>Пуск/Пауза (Пробел)</source>
        <translation>Play/Pause (Space)</translation>
    </message>
    <message>
        <source>Следующий кадр (→)</source>
        <translation>Next frame (→)</translation>
    </message>
    <message>
        <source>Последний кадр (End)</source>
        <translation>Last frame (End)</translation>
    </message>
    <message>
        <source> кадр/с</source>
        <translation> fps</translation>
    </message>
    <message>
        <source>Скорость показа и GIF, кадров в секунду</source>
        <translation>Playback and GIF speed, frames per second</translation>
    </message>
    <message>
        <source>по окну</source>
        <translation>fit</translation>
    </message>
    <message>
        <source>Масштаб (Ctrl+колесо, +, −; 0 — по окну)</source>
        <translation>Zoom (Ctrl+wheel, +, −; 0 — fit to the window)</translation>
    </message>
    <message>
        <source>Скорость:</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>Масштаб:</source>
        <translation>Zoom:</translation>
    </message>
    <message>
        <source>Сохранить кадр...</source>
        <translation>Save frame...</translation>
    </message>
    <message>
        <source>Сохранить все кадры...</source>
        <translation>Save all frames...</translation>
    </message>
    <message>
        <source>Сохранить как GIF...</source>
        <translation>Save as GIF...</translation>
    </message>
    <message>
        <source>Сохранить как лист спрайтов...</source>
        <translation>Save as sprite sheet...</translation>
    </message>
    <message>
        <source>Не удалось прочитать %1: %2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <source>%1 не является библиотекой KDX (%2)</source>
        <translation>%1 is not a KDX library (%2)</translation>
    </message>
    <message>
        <source>Каталог обрезан: из %1 записей в файле есть %2; запись %2 и дальнейшие не читаются.</source>
        <translation>The directory is cut short: of %1 records the file holds %2; record %2 and those after it cannot be read.</translation>
    </message>
    <message>
        <source>Запись %1 не читается: %2.</source>
        <translation>Record %1 cannot be read: %2.</translation>
    </message>
    <message>
        <source>%1: %2
Показаны кадры, которые удалось прочитать: %3 из %4.</source>
        <translation>%1: %2
Showing the frames that could be read: %3 of %4.</translation>
    </message>
    <message>
        <source>%1 — кадров: %2, размер кадра: %3, байт кодов: %4, общих записей: %5</source>
        <translation>%1 — frames: %2, frame size: %3, code bytes: %4, shared records: %5</translation>
    </message>
    <message>
        <source>своя</source>
        <translation>own</translation>
    </message>
    <message>
        <source>общая с %1</source>
        <translation>shared with %1</translation>
    </message>
    <message>
        <source>, не читается: </source>
        <translation>, unreadable: </translation>
    </message>
    <message>
        <source>нет кадров</source>
        <translation>no frames</translation>
    </message>
    <message>
        <source>кадр %1 (%2 из %3)</source>
        <translation>frame %1 (%2 of %3)</translation>
    </message>
    <message>
        <source>Масштаб по окну: %1 %</source>
        <translation>Fitted to the window: %1 %</translation>
    </message>
    <message>
        <source>кадр %1 (%2 из %2)</source>
        <translation>frame %1 (%2 of %2)</translation>
    </message>
    <message>
        <source>%1
Не читаются кадры: %2. Сохранить кадры, которые удалось прочитать (%3 из %4)?</source>
        <translation>%1
Frames that cannot be read: %2. Save the frames that could be read (%3 of %4)?</translation>
    </message>
    <message>
        <source>Сохранить кадр</source>
        <translation>Save frame</translation>
    </message>
    <message>
        <source>Рисунки PNG (*.png)</source>
        <translation>PNG pictures (*.png)</translation>
    </message>
    <message>
        <source>Не удалось записать %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>Кадр сохранён: %1</source>
        <translation>Frame saved: %1</translation>
    </message>
    <message>
        <source>Сохранить все кадры в папку</source>
        <translation>Save all frames into a folder</translation>
    </message>
    <message>
        <source>В папке %1 уже есть файлы кадров (%2, всего %3). Заменить их?</source>
        <translation>The folder %1 already holds frame files (%2, %3 in all). Replace them?</translation>
    </message>
    <message>
        <source>Кадры записываются...</source>
        <translation>Writing the frames...</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Не удалось записать %1: %2; записано кадров: %3</source>
        <translation>Cannot write %1: %2; frames written: %3</translation>
    </message>
    <message>
        <source>Записано кадров: %1 из %2 в %3</source>
        <translation>Frames written: %1 of %2 into %3</translation>
    </message>
    <message>
        <source>Сохранить как GIF</source>
        <translation>Save as GIF</translation>
    </message>
    <message>
        <source>Анимация GIF (*.gif)</source>
        <translation>GIF animation (*.gif)</translation>
    </message>
    <message>
        <source>GIF записывается...</source>
        <translation>Writing the GIF...</translation>
    </message>
    <message>
        <source>GIF не записан: отменено</source>
        <translation>GIF not written: cancelled</translation>
    </message>
    <message>
        <source>GIF не записан: %1</source>
        <translation>GIF not written: %1</translation>
    </message>
    <message>
        <source>GIF записан: %1 (кадров: %2, %3 кадр/с)</source>
        <translation>GIF written: %1 (%2 frames, %3 fps)</translation>
    </message>
    <message>
        <source>Сохранить как лист спрайтов</source>
        <translation>Save as sprite sheet</translation>
    </message>
    <message>
        <source>Лист спрайтов PNG (*.png)</source>
        <translation>PNG sprite sheet (*.png)</translation>
    </message>
    <message>
        <source>Лист спрайтов не записан: %1</source>
        <translation>Sprite sheet not written: %1</translation>
    </message>
    <message>
        <source>Лист спрайтов записан: %1 и %2 (кадров: %3)</source>
        <translation>Sprite sheet written: %1 and %2 (%3 frames)</translation>
    </message>
    <message>
        <source>Файл %1 удалён; показано прочитанное раньше</source>
        <translation>%1 was deleted; showing what was read before</translation>
    </message>
    <message>
        <source>%1; показано прочитанное раньше</source>
        <translation>%1; showing what was read before</translation>
    </message>
    <message>
        <source>Библиотека прочитана заново в %1</source>
        <translation>Library read again at %1</translation>
    </message>
    <message>
        <source>№</source>
        <translation>#</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Преобразование файлов в KDX 32 DuzavAza</source>
        <translation>Zorvan</translation>
    </message>
    <message>
        <source>Недостаточно памяти</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>PreviewPicture</name>
    <message>
        <source>Не удалось загрузить картинку %1: %2</source>
        <translation>Cannot load the picture %1: %2</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>О программе</source>
        <translation>About Zorvan</translation>
    </message>
    <message>
        <source>Product Name: Zorvan</source>
        <translation>Zorvan</translation>
    </message>
    <message>
        <source>Версия 0.9.3  от 25 января 1999</source>
        <translation>Released %1</translation>
    </message>
    <message>
        <source>Product Version: %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Преобразует анимации в библиотеки спрайтов KDX.
Свободная программа, лицензия MIT.</source>
        <translation>Free software under the MIT licence.</translation>
    </message>
    <message>
        <source>Comments: Converting Flic, BMP or  IMG to our KDX</source>
        <translation>Converts FLIC, IMG, GIF, WebP and Aseprite animations and picture sequences into KDX sprite libraries.</translation>
    </message>
    <message>
        <source>For Windows 95/NT</source>
        <translation>For Linux and other systems with Qt 6</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>TDrawForm</name>
    <message>
        <source>Light Lib Ruror Azidido</source>
        <translation>Zorvan — picture editor</translation>
    </message>
    <message>
        <source>Solid</source>
        <translation>Solid</translation>
    </message>
    <message>
        <source>Dash</source>
        <translation>Dash</translation>
    </message>
    <message>
        <source>Dot</source>
        <translation>Dot</translation>
    </message>
    <message>
        <source>DashDot</source>
        <translation>Dash-dot</translation>
    </message>
    <message>
        <source>DashDotDot</source>
        <translation>Dash-dot-dot</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>None</translation>
    </message>
    <message>
        <source>InsideFrame</source>
        <translation>Inside frame</translation>
    </message>
    <message>
        <source>Color...</source>
        <translation>Colour...</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Vertical</translation>
    </message>
    <message>
        <source>FDiagonal</source>
        <translation>Forward diagonal</translation>
    </message>
    <message>
        <source>BDiagonal</source>
        <translation>Backward diagonal</translation>
    </message>
    <message>
        <source>Cross</source>
        <translation>Cross</translation>
    </message>
    <message>
        <source>DiagCross</source>
        <translation>Diagonal cross</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Rectangle</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>RoundRect</source>
        <translation>Rounded rect</translation>
    </message>
    <message>
        <source>Arc</source>
        <translation>Arc</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>Ellipse</translation>
    </message>
    <message>
        <source>TextOut</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Font...</source>
        <translation>Font...</translation>
    </message>
    <message>
        <source>Outline </source>
        <translation>Outline</translation>
    </message>
    <message>
        <source>Style</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>Fill</source>
        <translation>Fill</translation>
    </message>
    <message>
        <source>Tool</source>
        <translation>Tool</translation>
    </message>
    <message>
        <source>Sample Text for TextOut</source>
        <translation>Text for the text tool</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>End</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Sample Text</source>
        <translation>Sample text</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>The changes to this picture have not been taken back into the conversion. Close the editor? They stay here until the next picture comes in.</source>
        <translation>The changes to this picture have not been taken back into the conversion. Close the editor? They stay here until the next picture comes in.</translation>
    </message>
</context>
<context>
    <name>TImageForm</name>
    <message>
        <source>Преобразование анимационных файлов 32</source>
        <translation>Zorvan — animations to KDX libraries</translation>
    </message>
    <message>
        <source>Отладочная версия (FLI). Сборка:11</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>&amp;Файл</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Правка</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>П&amp;араметры</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>&amp;?</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Открыть...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>Открыть файл, названный в окне выбора</source>
        <translation>Open a file chosen in a file dialog</translation>
    </message>
    <message>
        <source>Сохранить палитру...</source>
        <translation>Save &amp;palette...</translation>
    </message>
    <message>
        <source>Записать 64 цвета KDX файлом палитры для графических редакторов</source>
        <translation>Write the 64 KDX colours as a palette file for picture editors</translation>
    </message>
    <message>
        <source>Журнал состояния...</source>
        <translation>Status &amp;log...</translation>
    </message>
    <message>
        <source>Последние строки состояния с их временем</source>
        <translation>The latest status lines with their times</translation>
    </message>
    <message>
        <source>Преобразовывать заново при изменении</source>
        <translation>Convert again on &amp;change</translation>
    </message>
    <message>
        <source>Преобразовать последний файл заново, когда он или рисунок его последовательности изменится</source>
        <translation>Convert the last file again when it or a picture of its sequence changes</translation>
    </message>
    <message>
        <source>&amp;Обновить</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>Обновить содержиное каталога</source>
        <translation>Read the folder again</translation>
    </message>
    <message>
        <source>&amp;Отмена</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>Отменить текущее преобразование файла</source>
        <translation>Cancel the running conversion</translation>
    </message>
    <message>
        <source>&amp;Закрыть</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>Выйти из программы</source>
        <translation>Quit the program</translation>
    </message>
    <message>
        <source>Р&amp;едактировать</source>
        <translation>&amp;Edit picture</translation>
    </message>
    <message>
        <source>Редактировать картинку из окна просмотра</source>
        <translation>Edit the preview picture</translation>
    </message>
    <message>
        <source>&amp;Пауза</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <source>Следущий кадр</source>
        <translation>&amp;Next frame</translation>
    </message>
    <message>
        <source>&amp;KDX</source>
        <translation>&amp;KDX</translation>
    </message>
    <message>
        <source>|Настройка библиотек KDX</source>
        <translation>|KDX library settings</translation>
    </message>
    <message>
        <source>&amp;IMG</source>
        <translation>&amp;IMG</translation>
    </message>
    <message>
        <source>|Настройка роликов IMG</source>
        <translation>|IMG animation settings</translation>
    </message>
    <message>
        <source>&amp;Цвет</source>
        <translation>C&amp;olour</translation>
    </message>
    <message>
        <source>|Настройка цвета</source>
        <translation>|Colour settings</translation>
    </message>
    <message>
        <source>&amp;Восстановить параметры</source>
        <translation>&amp;Restore settings</translation>
    </message>
    <message>
        <source>&amp;Сохранить параметры</source>
        <translation>S&amp;ave settings</translation>
    </message>
    <message>
        <source>&amp;Растянуть</source>
        <translation>&amp;Stretch preview</translation>
    </message>
    <message>
        <source>&amp;Вызов справки</source>
        <translation>&amp;Help contents</translation>
    </message>
    <message>
        <source>Справка программы</source>
        <translation>The program's help</translation>
    </message>
    <message>
        <source>&amp;О программе</source>
        <translation>&amp;About Zorvan</translation>
    </message>
    <message>
        <source>O&amp;K</source>
        <translation>&amp;Convert</translation>
    </message>
    <message>
        <source>Вернуть</source>
        <translation>Take back</translation>
    </message>
    <message>
        <source>Настройка</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Последние файлы</source>
        <translation>&amp;Recent files</translation>
    </message>
    <message>
        <source>Продолжить|</source>
        <translation>Continue|</translation>
    </message>
    <message>
        <source>Пауза|</source>
        <translation>Pause|</translation>
    </message>
    <message>
        <source>Пауза/Продолжить|</source>
        <translation>Pause/Continue|</translation>
    </message>
    <message>
        <source>Обновить|Обновить содержиное каталога</source>
        <translation>Refresh|Read the folder again</translation>
    </message>
    <message>
        <source>Редактировать|Редактировать картинку из окна просмотра</source>
        <translation>Edit|Edit the preview picture</translation>
    </message>
    <message>
        <source>Вернуть|Вернуть картинку из редактора в окно просмотра</source>
        <translation>Take back|Take the picture from the editor back into the preview</translation>
    </message>
    <message>
        <source>Растянуть|Растянуть  картинку в окне просмотра</source>
        <translation>Stretch|Stretch the picture to the preview</translation>
    </message>
    <message>
        <source>Настройка|Настройка параметров программы</source>
        <translation>Settings|Change the program's settings</translation>
    </message>
    <message>
        <source>Следущий кадр|</source>
        <translation>Next frame|</translation>
    </message>
    <message>
        <source>Закрыть|Выйти из программы</source>
        <translation>Quit|Quit the program</translation>
    </message>
    <message>
        <source>Исходная картинка в цветах KDX|Двойной щелчок переносит картинку в редактор</source>
        <translation>The source picture in KDX colours|Double-click to take the picture into the editor</translation>
    </message>
    <message>
        <source>Журнал состояния</source>
        <translation>Status log</translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Сохранить палитру</source>
        <translation>Save palette</translation>
    </message>
    <message>
        <source>Не удалось записать %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Не удалось открыть папку %1</source>
        <translation>Cannot open the folder %1</translation>
    </message>
    <message>
        <source>&lt;a href="open"&gt;открыть %1&lt;/a&gt;</source>
        <translation>&lt;a href="open"&gt;open %1&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Показать %1 в окне библиотеки</source>
        <translation>Show %1 in the library viewer</translation>
    </message>
</context>
<context>
    <name>TMultPageDlg</name>
    <message>
        <source>Настройка Zorvan</source>
        <translation>Zorvan settings</translation>
    </message>
    <message>
        <source>&amp;KDX</source>
        <translation>&amp;KDX</translation>
    </message>
    <message>
        <source>&amp;IMG</source>
        <translation>&amp;IMG</translation>
    </message>
    <message>
        <source>&amp;FLC</source>
        <translation>&amp;FLC</translation>
    </message>
    <message>
        <source>&amp;Цвет</source>
        <translation>C&amp;olour</translation>
    </message>
    <message>
        <source>&amp;Общие</source>
        <translation>&amp;General</translation>
    </message>
    <message>
        <source>Размер кадра &amp;KDX в пикселах</source>
        <translation>&amp;KDX frame size in pixels</translation>
    </message>
    <message>
        <source>Значения проверяются только при создании KDX|</source>
        <translation>Read only when a KDX library is created|</translation>
    </message>
    <message>
        <source>&amp;128*64</source>
        <translation>&amp;128 × 64</translation>
    </message>
    <message>
        <source>1&amp;28xИсходная высота </source>
        <translation>1&amp;28 × source height</translation>
    </message>
    <message>
        <source>&amp;Исходный</source>
        <translation>&amp;Source size</translation>
    </message>
    <message>
        <source>&amp;Пользовательский</source>
        <translation>C&amp;ustom</translation>
    </message>
    <message>
        <source>&amp;X</source>
        <translation>&amp;X</translation>
    </message>
    <message>
        <source>|Ширина кадра KDX</source>
        <translation>|Width of a KDX frame</translation>
    </message>
    <message>
        <source>&amp;Y</source>
        <translation>&amp;Y</translation>
    </message>
    <message>
        <source>|Высота кадра KDX</source>
        <translation>|Height of a KDX frame</translation>
    </message>
    <message>
        <source>Начальная позиция кадра K&amp;DX</source>
        <translation>Start position of the K&amp;DX frame</translation>
    </message>
    <message>
        <source>Значения проверяются в каждом кадре|</source>
        <translation>Read at every frame|</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>|Позиция X кадра KDX</source>
        <translation>|Left edge (X) of the cut-out KDX frame</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>|Позиция Y кадра KDX</source>
        <translation>|Top edge (Y) of the cut-out KDX frame</translation>
    </message>
    <message>
        <source>Записывать кадры в KDX</source>
        <translation>Write frames into the KDX library</translation>
    </message>
    <message>
        <source>|Можно вырезать фрагменты исходного файла</source>
        <translation>|Off: frames are converted and shown, none is stored</translation>
    </message>
    <message>
        <source>Размножать пустые кадры</source>
        <translation>Copy repeated frames</translation>
    </message>
    <message>
        <source>Для совместимости с форматом ресурсов других разработчиков|Установить если небходимо иметь отельную копию любого кадра</source>
        <translation>For compatibility with other makers' resource formats|Give every frame its own copy of the data, also one that repeats the frame before</translation>
    </message>
    <message>
        <source>Размеры кадра IMG</source>
        <translation>IMG frame size</translation>
    </message>
    <message>
        <source>Абсолютные значения НЕТ проверки!</source>
        <translation>Taken as given: not checked against the file!</translation>
    </message>
    <message>
        <source>|Ширина кадра IMG</source>
        <translation>|Width of an IMG frame</translation>
    </message>
    <message>
        <source>|Высота кадра IMG</source>
        <translation>|Height of an IMG frame</translation>
    </message>
    <message>
        <source>Сканировать I&amp;MG всегда</source>
        <translation>Always count I&amp;MG frames by walking the file</translation>
    </message>
    <message>
        <source>Без этой отметки подсчёт кадров обходом записей идёт только для файлов IMG одного известного происхождения</source>
        <translation>Without this, frames are counted by walking the records only for IMG files of one known origin</translation>
    </message>
    <message>
        <source>Cохранять в файлах &amp;BMP</source>
        <translation>Save frames as &amp;BMP files</translation>
    </message>
    <message>
        <source>&amp;Период</source>
        <translation>&amp;Period</translation>
    </message>
    <message>
        <source>1=~50Hz 2=~25Hz  3=~12,25Hz</source>
        <translation>1 = about 50 Hz, 2 = about 25 Hz, 3 = about 12.5 Hz</translation>
    </message>
    <message>
        <source>Лист кадров</source>
        <translation>Sprite sheet</translation>
    </message>
    <message>
        <source>Рисунок режется на клетки слева направо, сверху вниз; 0 - рисунок один кадр</source>
        <translation>The picture is cut into cells left to right, top to bottom; 0 - the picture is one frame</translation>
    </message>
    <message>
        <source>Ширина клетки</source>
        <translation>Cell width</translation>
    </message>
    <message>
        <source>|Ширина клетки листа кадров</source>
        <translation>|Width of a sheet cell</translation>
    </message>
    <message>
        <source>Высота клетки</source>
        <translation>Cell height</translation>
    </message>
    <message>
        <source>|Высота клетки листа кадров</source>
        <translation>|Height of a sheet cell</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Принимать незавершённые флики</source>
        <translation>Accept unfinished FLIC files</translation>
    </message>
    <message>
        <source>|Преобразовывать и флики без признака завершения (флаги 0)</source>
        <translation>|Also convert FLIC files not marked as finished (flags 0)</translation>
    </message>
    <message>
        <source>Читать флики, как их показывают проигрыватели</source>
        <translation>Read FLIC files as players show them</translation>
    </message>
    <message>
        <source>|Цвета FLI, смена палитры, все кадры файла: как в проигрывателях</source>
        <translation>|FLI colours, palette changes, every frame of the file: as players show them</translation>
    </message>
    <message>
        <source>&amp;Закрыть</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>&amp;Предел различения яркости НЕ РАБ.</source>
        <translation>&amp;Brightness threshold (not used)</translation>
    </message>
    <message>
        <source>&amp;70%</source>
        <translation>&amp;70%</translation>
    </message>
    <message>
        <source>&amp;85%</source>
        <translation>&amp;85%</translation>
    </message>
    <message>
        <source>Сброс</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>&amp;Яркость цвета</source>
        <translation>Colour &amp;offsets</translation>
    </message>
    <message>
        <source>Раекомендую установить все в 1</source>
        <translation>Added to each channel before the colours are reduced; 1 is recommended</translation>
    </message>
    <message>
        <source>+&amp;+1</source>
        <translation>+&amp;+1</translation>
    </message>
    <message>
        <source>Увеличить на +1 для всех цветов</source>
        <translation>Add 1 to all three offsets</translation>
    </message>
    <message>
        <source>-&amp;-1</source>
        <translation>-&amp;-1</translation>
    </message>
    <message>
        <source>Уменьшить на -1 для всех цветов</source>
        <translation>Subtract 1 from all three offsets</translation>
    </message>
    <message>
        <source>&amp;0</source>
        <translation>&amp;0</translation>
    </message>
    <message>
        <source>Использовать насторойки цветов</source>
        <translation>Use the colour offsets</translation>
    </message>
    <message>
        <source>Сглаживать переходы (растр)</source>
        <translation>Dither colour gradients</translation>
    </message>
    <message>
        <source>Прозрачность</source>
        <translation>Transparency</translation>
    </message>
    <message>
        <source>Цвет KDX:</source>
        <translation>KDX colour:</translation>
    </message>
    <message>
        <source>|Номер цвета KDX (1-63) для прозрачных точек исходника; 0 - все точки на чёрном, как без ключа</source>
        <translation>|KDX colour (1-63) for the source's transparent pixels; 0 - every pixel over black, as without a key</translation>
    </message>
    <message>
        <source>Порог альфы:</source>
        <translation>Alpha threshold:</translation>
    </message>
    <message>
        <source>|Точки с альфой ниже порога прозрачны, прочие кладутся на чёрное</source>
        <translation>|Pixels with alpha below the threshold are transparent, the others are laid over black</translation>
    </message>
    <message>
        <source>П&amp;редваритеьный просмотр в окне</source>
        <translation>P&amp;review in the window</translation>
    </message>
    <message>
        <source>В ver 0.7 можно запускать по 2 флика!</source>
        <translation>Show each frame in the preview while converting</translation>
    </message>
    <message>
        <source>&amp;Показывать ограничивающую рамку  </source>
        <translation>&amp;Show the cut-out frame</translation>
    </message>
    <message>
        <source>рядом с исходным файлом</source>
        <translation>beside the source file</translation>
    </message>
    <message>
        <source>Папка &amp;библиотек KDX:</source>
        <translation>KDX &amp;library folder:</translation>
    </message>
    <message>
        <source>Библиотеки и BMP файлы пишутся в эту папку; пусто - рядом с исходным файлом</source>
        <translation>Libraries and BMP files are written into this folder; empty - beside the source file</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Выбрать папку библиотек</source>
        <translation>Choose the library folder</translation>
    </message>
    <message>
        <source>все кадры</source>
        <translation>all frames</translation>
    </message>
    <message>
        <source>каждая метка — своя библиотека</source>
        <translation>a library for each tag</translation>
    </message>
    <message>
        <source>&amp;Метки Aseprite:</source>
        <translation>Aseprite &amp;tags:</translation>
    </message>
    <message>
        <source>Файл Aseprite даёт одну библиотеку всех кадров или по библиотеке ИМЯ_МЕТКА.KDX на каждую метку</source>
        <translation>An Aseprite file gives one library of all frames, or a library NAME_TAG.KDX for each tag</translation>
    </message>
    <message>
        <source>&amp;Размещение Окна</source>
        <translation>Window &amp;placement</translation>
    </message>
    <message>
        <source>&amp;Стандартное</source>
        <translation>&amp;Normal</translation>
    </message>
    <message>
        <source>&amp;Поверх остальных</source>
        <translation>Stay on &amp;top</translation>
    </message>
    <message>
        <source>Папка библиотек KDX</source>
        <translation>KDX library folder</translation>
    </message>
    <message>
        <source>как в системе</source>
        <translation>system default</translation>
    </message>
    <message>
        <source>русский</source>
        <translation>Russian</translation>
    </message>
    <message>
        <source>английский</source>
        <translation>English</translation>
    </message>
    <message>
        <source>&amp;Язык окон:</source>
        <translation>&amp;Language of the windows:</translation>
    </message>
    <message>
        <source>Язык меню, окон и сообщений; действует со следующего запуска</source>
        <translation>The language of the menus, windows and messages; takes effect at the next start</translation>
    </message>
</context>
</TS>