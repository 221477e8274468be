<?xml version='1.0' encoding='utf-8'?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>ImageView</name>
    <message>
        <source>Undo (Ctrl+Z)</source>
        <translation>Отменить (Ctrl+Z)</translation>
    </message>
    <message>
        <source>Redo (Ctrl+Shift+Z, Ctrl+Y)</source>
        <translation>Повторить (Ctrl+Shift+Z, Ctrl+Y)</translation>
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
        <translation>Fit Best</translation>
    </message>
    <message>
        <source>Fit to Width</source>
        <translation>Fit to Width</translation>
    </message>
    <message>
        <source>Fit to Height</source>
        <translation>Fit to Height</translation>
    </message>
    <message>
        <source>Fit in Window</source>
        <translation>Fit in Window</translation>
    </message>
    <message>
        <source>Fit Release</source>
        <translation>Fit Release</translation>
    </message>
    <message>
        <source>Rotate 90</source>
        <translation>Rotate 90</translation>
    </message>
    <message>
        <source>Rotate 270</source>
        <translation>Rotate 270</translation>
    </message>
    <message>
        <source>Rotate 180</source>
        <translation>Rotate 180</translation>
    </message>
    <message>
        <source>Flip Horizontal</source>
        <translation>Flip Horizontal</translation>
    </message>
    <message>
        <source>Flip Vertical</source>
        <translation>Flip Vertical</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>Image Information</source>
        <translation>Image Information</translation>
    </message>
    <message>
        <source>Draw</source>
        <translation>Рисунок</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Текст</translation>
    </message>
    <message>
        <source>Pictures (%1);;All files (*)</source>
        <translation>Рисунки (%1);;Все файлы (*)</translation>
    </message>
    <message>
        <source>%1 cannot be read as a picture.</source>
        <translation>%1 не читается как рисунок.</translation>
    </message>
    <message>
        <source>Open</source>
        <comment>undo step</comment>
        <translation>Открытие</translation>
    </message>
    <message>
        <source>BMP pictures (*.bmp);;PNG pictures (*.png);;All files (*)</source>
        <translation>Рисунки BMP (*.bmp);;Рисунки PNG (*.png);;Все файлы (*)</translation>
    </message>
    <message>
        <source>%1 cannot be written.</source>
        <translation>Не удалось записать %1.</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>Не удалось записать %1: %2</translation>
    </message>
    <message>
        <source>Paste</source>
        <comment>undo step</comment>
        <translation>Вставка</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Поворот</translation>
    </message>
    <message>
        <source>Flip</source>
        <translation>Отражение</translation>
    </message>
    <message>
        <source>Crop</source>
        <comment>undo step</comment>
        <translation>Обрезка</translation>
    </message>
    <message>
        <source>Size: %1 × %2 pixels
Colours: 24 bits a pixel
Shown at: %3 %</source>
        <translation>Размер: %1 × %2 точек
Цвета: 24 бита на точку
Масштаб: %3 %</translation>
    </message>
    <message>
        <source> × %1 %</source>
        <translation> × %1 %</translation>
    </message>
</context>
<context>
    <name>TDrawForm</name>
    <message>
        <source>Light Lib Ruror Azidido</source>
        <translation>Light Lib Ruror Azidido</translation>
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
        <translation>DashDot</translation>
    </message>
    <message>
        <source>DashDotDot</source>
        <translation>DashDotDot</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>InsideFrame</source>
        <translation>InsideFrame</translation>
    </message>
    <message>
        <source>Color...</source>
        <translation>Color...</translation>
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
        <translation>FDiagonal</translation>
    </message>
    <message>
        <source>BDiagonal</source>
        <translation>BDiagonal</translation>
    </message>
    <message>
        <source>Cross</source>
        <translation>Cross</translation>
    </message>
    <message>
        <source>DiagCross</source>
        <translation>DiagCross</translation>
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
        <translation>RoundRect</translation>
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
        <translation>TextOut</translation>
    </message>
    <message>
        <source>Font...</source>
        <translation>Font...</translation>
    </message>
    <message>
        <source>Outline </source>
        <translation>Outline </translation>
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
        <translation>Sample Text for TextOut</translation>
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
        <translation>Sample Text</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>The changes to this picture have not been taken back into the conversion. Close the editor? They stay here until the next picture comes in.</source>
        <translation>Изменения этой картинки не возвращены в преобразование. Закрыть редактор? Они останутся здесь до следующей картинки.</translation>
    </message>
</context>
</TS>