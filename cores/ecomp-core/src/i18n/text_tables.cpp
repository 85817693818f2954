// The kit's text tables: every key has a text in every language, and all tables list the keys in
// the same order. One row per key holds its ten texts, so a table can never miss a key.
#include <array>
#include <cstddef>

#include "ecomp/texts.hpp"

namespace ecomp {

namespace {

// The array accepts fewer than ten texts without an error and leaves the tail empty. Leaving out a
// text in the middle also moves the later ones: without the Korean entry, German would land in the
// Korean column and Russian would be empty. An eleventh text does not compile. A new language
// therefore needs a text at the end of every row, another make_table call and another entry in
// kOthers.
struct Row {
    // Names the place of use, not the wording, so equal texts can have separate keys: "zoom.in"
    // and "roll.zoom_in" match in all ten languages, and a change to one does not reach the other.
    // Nothing here checks for duplicates; a repeated key would appear twice in every table.
    // Endings such as ".one", ".few", ".many" and ".other" mark plural forms, and each form is an
    // ordinary row.
    std::string_view key;
    // en, zh-CN, zh-Hant, ja, ko, de, fr, es, pt, ru: the order of the Language values.
    std::array<std::string_view, kLanguageCount> text;
};

// clang-format off
constexpr Row kRows[] = {
    {"window.close", {"Close", "关闭", "關閉", "閉じる", "닫기", "Schließen", "Fermer", "Cerrar", "Fechar", "Закрыть"}},
    {"window.minimize", {"Minimize", "最小化", "最小化", "最小化", "최소화", "Minimieren", "Réduire", "Minimizar", "Minimizar", "Свернуть"}},
    {"window.maximize", {"Maximize", "最大化", "最大化", "最大化", "최대화", "Maximieren", "Agrandir", "Maximizar", "Maximizar", "Развернуть"}},
    {"window.restore", {"Restore", "还原", "還原", "元のサイズに戻す", "복원", "Wiederherstellen", "Restaurer", "Restaurar", "Restaurar", "Восстановить"}},
    {"search.placeholder", {"Search…", "搜索…", "搜尋…", "検索…", "검색…", "Suchen…", "Rechercher…", "Buscar…", "Pesquisar…", "Поиск…"}},
    {"select.prompt", {"Select…", "请选择…", "請選擇…", "選択…", "선택…", "Auswählen…", "Sélectionner…", "Seleccionar…", "Selecionar…", "Выбрать…"}},
    {"select.empty", {"No matching options", "没有匹配的选项", "沒有符合的選項", "一致する選択肢がありません", "일치하는 항목이 없습니다", "Keine passenden Optionen", "Aucune option correspondante", "No hay opciones coincidentes", "Nenhuma opção correspondente", "Нет подходящих вариантов"}},
    {"search.clear", {"Clear search", "清除搜索", "清除搜尋", "検索をクリア", "검색 지우기", "Suche löschen", "Effacer la recherche", "Borrar búsqueda", "Limpar pesquisa", "Очистить поиск"}},
    {"password.show", {"Show password", "显示密码", "顯示密碼", "パスワードを表示", "비밀번호 표시", "Passwort anzeigen", "Afficher le mot de passe", "Mostrar contraseña", "Mostrar senha", "Показать пароль"}},
    {"password.hide", {"Hide password", "隐藏密码", "隱藏密碼", "パスワードを隠す", "비밀번호 숨기기", "Passwort verbergen", "Masquer le mot de passe", "Ocultar contraseña", "Ocultar senha", "Скрыть пароль"}},
    {"value.decrease", {"Decrease", "减小", "減少", "減らす", "감소", "Verringern", "Diminuer", "Disminuir", "Diminuir", "Уменьшить"}},
    {"value.increase", {"Increase", "增大", "增加", "増やす", "증가", "Erhöhen", "Augmenter", "Aumentar", "Aumentar", "Увеличить"}},
    {"value.edit_hint", {"Double-click to type a value", "双击输入数值", "按兩下以輸入數值", "ダブルクリックで値を入力", "두 번 클릭하여 값 입력", "Doppelklicken, um einen Wert einzugeben", "Double-cliquez pour saisir une valeur", "Haz doble clic para escribir un valor", "Clique duas vezes para digitar um valor", "Дважды щёлкните, чтобы ввести значение"}},
    {"page.previous", {"Previous page", "上一页", "上一頁", "前のページ", "이전 페이지", "Vorherige Seite", "Page précédente", "Página anterior", "Página anterior", "Предыдущая страница"}},
    {"page.next", {"Next page", "下一页", "下一頁", "次のページ", "다음 페이지", "Nächste Seite", "Page suivante", "Página siguiente", "Próxima página", "Следующая страница"}},
    {"page.summary", {"Page {} of {}", "第 {} 页，共 {} 页", "第 {} 頁，共 {} 頁", "{} / {} ページ", "{} / {} 페이지", "Seite {} von {}", "Page {} sur {}", "Página {} de {}", "Página {} de {}", "Страница {} из {}"}},
    {"page.empty", {"No pages", "没有页面", "沒有頁面", "ページがありません", "페이지 없음", "Keine Seiten", "Aucune page", "No hay páginas", "Nenhuma página", "Нет страниц"}},
    {"notification.dismiss", {"Dismiss", "关闭通知", "關閉通知", "通知を閉じる", "알림 닫기", "Ausblenden", "Ignorer", "Descartar", "Dispensar", "Скрыть"}},
    {"gain.input", {"Input gain", "输入增益", "輸入增益", "入力ゲイン", "입력 게인", "Eingangsverstärkung", "Gain d’entrée", "Ganancia de entrada", "Ganho de entrada", "Входное усиление"}},
    {"gain.output", {"Output gain", "输出增益", "輸出增益", "出力ゲイン", "출력 게인", "Ausgangsverstärkung", "Gain de sortie", "Ganancia de salida", "Ganho de saída", "Выходное усиление"}},
    {"waveform.preview", {"Waveform preview", "波形预览", "波形預覽", "波形プレビュー", "파형 미리보기", "Wellenform-Vorschau", "Aperçu de la forme d’onde", "Vista previa de la forma de onda", "Prévia da forma de onda", "Предпросмотр формы волны"}},
    {"action.cancel", {"Cancel", "取消", "取消", "キャンセル", "취소", "Abbrechen", "Annuler", "Cancelar", "Cancelar", "Отмена"}},
    {"action.save", {"Save", "保存", "儲存", "保存", "저장", "Speichern", "Enregistrer", "Guardar", "Salvar", "Сохранить"}},
    {"action.apply", {"Apply", "应用", "套用", "適用", "적용", "Anwenden", "Appliquer", "Aplicar", "Aplicar", "Применить"}},
    {"action.reset", {"Reset", "重置", "重設", "リセット", "재설정", "Zurücksetzen", "Réinitialiser", "Restablecer", "Redefinir", "Сбросить"}},
    {"appearance.light", {"Light", "浅色", "淺色", "ライト", "밝게", "Hell", "Clair", "Claro", "Claro", "Светлая"}},
    {"appearance.dark", {"Dark", "深色", "深色", "ダーク", "어둡게", "Dunkel", "Sombre", "Oscuro", "Escuro", "Тёмная"}},
    {"appearance.system", {"System", "跟随系统", "跟隨系統", "システム", "시스템", "System", "Système", "Sistema", "Sistema", "Системная"}},
    {"density.compact", {"Compact", "紧凑", "緊湊", "コンパクト", "좁게", "Kompakt", "Compact", "Compacto", "Compacto", "Компактно"}},
    {"density.comfortable", {"Comfortable", "宽松", "寬鬆", "ゆったり", "넓게", "Komfortabel", "Confortable", "Cómodo", "Confortável", "Свободно"}},
    {"language.label", {"Language", "语言", "語言", "言語", "언어", "Sprache", "Langue", "Idioma", "Idioma", "Язык"}},
    {"action.retry", {"Retry", "重试", "重試", "再試行", "다시 시도", "Erneut versuchen", "Réessayer", "Reintentar", "Tentar novamente", "Повторить"}},
    {"action.copy", {"Copy", "复制", "複製", "コピー", "복사", "Kopieren", "Copier", "Copiar", "Copiar", "Копировать"}},
    {"bar.prompt", {"Type to search", "输入以搜索", "輸入以搜尋", "入力して検索", "입력하여 검색", "Zum Suchen tippen", "Tapez pour rechercher", "Escribe para buscar", "Digite para pesquisar", "Введите для поиска"}},
    {"bar.empty", {"Nothing found", "未找到内容", "找不到內容", "見つかりません", "찾은 항목 없음", "Nichts gefunden", "Aucun résultat", "No se encontró nada", "Nada encontrado", "Ничего не найдено"}},
    {"bar.go", {"Go", "前往", "前往", "移動", "이동", "Los", "Aller", "Ir", "Ir", "Перейти"}},
    {"bar.pass", {"Skip", "跳过", "略過", "スキップ", "건너뛰기", "Überspringen", "Passer", "Omitir", "Pular", "Пропустить"}},
    {"search.result.one", {"{} result", "{} 个结果", "{} 個結果", "{} 件の結果", "결과 {}개", "{} Ergebnis", "{} résultat", "{} resultado", "{} resultado", "{} результат"}},
    {"search.result.other", {"{} results", "{} 个结果", "{} 個結果", "{} 件の結果", "결과 {}개", "{} Ergebnisse", "{} résultats", "{} resultados", "{} resultados", "{} результатов"}},
    {"command.search", {"Search commands", "搜索命令", "搜尋命令", "コマンドを検索", "명령 검색", "Befehle suchen", "Rechercher des commandes", "Buscar comandos", "Pesquisar comandos", "Поиск команд"}},
    {"command.empty", {"No commands found", "未找到命令", "找不到命令", "コマンドが見つかりません", "명령을 찾을 수 없음", "Keine Befehle gefunden", "Aucune commande trouvée", "No se encontraron comandos", "Nenhum comando encontrado", "Команды не найдены"}},
    {"command.navigate", {"Navigate", "导航", "瀏覽", "移動", "탐색", "Navigieren", "Naviguer", "Navegar", "Navegar", "Навигация"}},
    {"command.run", {"Run", "运行", "執行", "実行", "실행", "Ausführen", "Exécuter", "Ejecutar", "Executar", "Выполнить"}},
    {"command.count.one", {"{} command", "{} 个命令", "{} 個命令", "{} 件のコマンド", "명령 {}개", "{} Befehl", "{} commande", "{} comando", "{} comando", "{} команда"}},
    {"command.count.few", {"{} commands", "{} 个命令", "{} 個命令", "{} 件のコマンド", "명령 {}개", "{} Befehle", "{} commandes", "{} comandos", "{} comandos", "{} команды"}},
    {"command.count.many", {"{} commands", "{} 个命令", "{} 個命令", "{} 件のコマンド", "명령 {}개", "{} Befehle", "{} commandes", "{} comandos", "{} comandos", "{} команд"}},
    {"command.count.other", {"{} commands", "{} 个命令", "{} 個命令", "{} 件のコマンド", "명령 {}개", "{} Befehle", "{} commandes", "{} comandos", "{} comandos", "{} команды"}},
    {"keyboard.escape", {"Esc", "Esc", "Esc", "Esc", "Esc", "Esc", "Échap", "Esc", "Esc", "Esc"}},
    {"zoom.in", {"Zoom in", "放大", "放大", "拡大", "확대", "Vergrößern", "Zoom avant", "Acercar", "Aumentar zoom", "Увеличить масштаб"}},
    {"zoom.out", {"Zoom out", "缩小", "縮小", "縮小", "축소", "Verkleinern", "Zoom arrière", "Alejar", "Diminuir zoom", "Уменьшить масштаб"}},
    {"keyboard.space", {"Space", "空格键", "空白鍵", "スペース", "스페이스", "Leertaste", "Espace", "Espacio", "Espaço", "Пробел"}},
    {"keyboard.enter", {"Enter", "回车键", "Enter 鍵", "Enter", "Enter", "Eingabe", "Entrée", "Intro", "Enter", "Ввод"}},
    {"table.row", {"Row {}", "第 {} 行", "第 {} 列", "{} 行目", "{}행", "Zeile {}", "Ligne {}", "Fila {}", "Linha {}", "Строка {}"}},
    {"sparkline.label", {"Trend", "趋势", "趨勢", "推移", "추세", "Verlauf", "Tendance", "Tendencia", "Tendência", "Тренд"}},
    {"sparkline.summary", {"From {} to {}", "从 {} 到 {}", "從 {} 到 {}", "{} から {}", "{}에서 {}까지", "Von {} bis {}", "De {} à {}", "De {} a {}", "De {} a {}", "От {} до {}"}},
    {"settings.title", {"Settings", "设置", "設定", "設定", "설정", "Einstellungen", "Réglages", "Ajustes", "Configurações", "Настройки"}},
    {"settings.open", {"Open settings", "打开设置", "開啟設定", "設定を開く", "설정 열기", "Einstellungen öffnen", "Ouvrir les réglages", "Abrir ajustes", "Abrir configurações", "Открыть настройки"}},
    {"appearance.label", {"Appearance", "外观", "外觀", "外観", "모양", "Darstellung", "Apparence", "Apariencia", "Aparência", "Оформление"}},
    {"appearance.system_hint", {"Follows the system setting", "跟随系统设置", "跟隨系統設定", "システム設定に従う", "시스템 설정을 따름", "Folgt der Systemeinstellung", "Suit le réglage du système", "Sigue el ajuste del sistema", "Segue a configuração do sistema", "Как в системе"}},
    {"menu.file", {"File", "文件", "檔案", "ファイル", "파일", "Datei", "Fichier", "Archivo", "Arquivo", "Файл"}},
    {"menu.edit", {"Edit", "编辑", "編輯", "編集", "편집", "Bearbeiten", "Édition", "Editar", "Editar", "Правка"}},
    {"menu.help", {"Help", "帮助", "說明", "ヘルプ", "도움말", "Hilfe", "Aide", "Ayuda", "Ajuda", "Справка"}},
    {"menu.play", {"Play", "播放", "播放", "再生", "재생", "Wiedergabe", "Lecture", "Reproducir", "Reproduzir", "Воспроизведение"}},
    {"action.open", {"Open", "打开", "開啟", "開く", "열기", "Öffnen", "Ouvrir", "Abrir", "Abrir", "Открыть"}},
    {"action.quit", {"Quit", "退出", "結束", "終了", "종료", "Beenden", "Quitter", "Salir", "Sair", "Выйти"}},
    {"settings.remembered", {"Settings saved", "设置已保存", "設定已儲存", "設定を保存しました", "설정이 저장됨", "Einstellungen gespeichert", "Réglages enregistrés", "Ajustes guardados", "Configurações salvas", "Настройки сохранены"}},
    {"settings.save_failed", {"Could not save settings", "无法保存设置", "無法儲存設定", "設定を保存できませんでした", "설정을 저장할 수 없음", "Einstellungen konnten nicht gespeichert werden", "Impossible d’enregistrer les réglages", "No se pudieron guardar los ajustes", "Não foi possível salvar as configurações", "Не удалось сохранить настройки"}},
    {"settings.preferences", {"Preferences", "偏好设置", "偏好設定", "環境設定", "환경설정", "Voreinstellungen", "Préférences", "Preferencias", "Preferências", "Параметры"}},
    {"action.choose_file", {"Choose file…", "选择文件…", "選擇檔案…", "ファイルを選択…", "파일 선택…", "Datei wählen…", "Choisir un fichier…", "Elegir archivo…", "Escolher arquivo…", "Выбрать файл…"}},
    {"action.start_empty", {"Start empty", "从空白开始", "從空白開始", "空の状態で始める", "빈 상태로 시작", "Leer beginnen", "Commencer à vide", "Empezar vacío", "Começar vazio", "Начать с нуля"}},
    {"action.undo", {"Undo", "撤销", "復原", "元に戻す", "실행 취소", "Rückgängig", "Annuler", "Deshacer", "Desfazer", "Отменить"}},
    {"action.redo", {"Redo", "重做", "重做", "やり直す", "다시 실행", "Wiederholen", "Rétablir", "Rehacer", "Refazer", "Повторить"}},
    {"action.cut", {"Cut", "剪切", "剪下", "切り取り", "잘라내기", "Ausschneiden", "Couper", "Cortar", "Recortar", "Вырезать"}},
    {"action.duplicate", {"Duplicate", "创建副本", "建立副本", "複製", "복제", "Duplizieren", "Dupliquer", "Duplicar", "Duplicar", "Дублировать"}},
    {"about.title", {"About", "关于", "關於", "情報", "정보", "Über", "À propos", "Acerca de", "Sobre", "О программе"}},
    {"about.version", {"Version {}", "版本 {}", "版本 {}", "バージョン {}", "버전 {}", "Version {}", "Version {}", "Versión {}", "Versão {}", "Версия {}"}},
    {"about.notices", {"Notices", "声明", "聲明", "告知事項", "고지 사항", "Hinweise", "Mentions", "Avisos", "Avisos", "Уведомления"}},
    {"transport.pause", {"Pause", "暂停", "暫停", "一時停止", "일시 정지", "Pause", "Pause", "Pausa", "Pausar", "Пауза"}},
    {"transport.stop", {"Stop", "停止", "停止", "停止", "정지", "Stopp", "Arrêter", "Detener", "Parar", "Стоп"}},
    {"transport.replay", {"Replay", "重播", "重播", "もう一度再生", "다시 재생", "Erneut abspielen", "Rejouer", "Repetir", "Repetir", "Повторить воспроизведение"}},
    {"roll.select", {"Select", "选择", "選取", "選択", "선택", "Auswählen", "Sélectionner", "Seleccionar", "Selecionar", "Выбор"}},
    {"roll.draw", {"Draw", "绘制", "繪製", "描画", "그리기", "Zeichnen", "Dessiner", "Dibujar", "Desenhar", "Рисование"}},
    {"roll.snap", {"Snap", "吸附", "貼齊", "スナップ", "스냅", "Einrasten", "Magnétisme", "Ajustar", "Encaixar", "Привязка"}},
    {"roll.fit", {"Fit", "适应", "符合", "合わせる", "맞추기", "Einpassen", "Ajuster", "Encajar", "Ajustar", "Вписать"}},
    {"roll.beats", {"Beats", "节拍", "節拍", "拍", "박자", "Schläge", "Temps", "Tiempos", "Batidas", "Доли"}},
    {"roll.time", {"Time", "时间", "時間", "時間", "시간", "Zeit", "Durée", "Tiempo", "Tempo", "Время"}},
    {"roll.velocity", {"Velocity", "力度", "力度", "ベロシティ", "벨로시티", "Anschlagstärke", "Vélocité", "Velocidad", "Velocidade", "Скорость нажатия"}},
    {"transport.play", {"Play", "播放", "播放", "再生", "재생", "Abspielen", "Lire", "Reproducir", "Reproduzir", "Воспроизвести"}},
    {"transport.listen", {"Listen", "试听", "試聽", "試聴", "듣기", "Anhören", "Écouter", "Escuchar", "Ouvir", "Прослушать"}},
    {"transport.cancel_start", {"Cancel start", "取消开始", "取消開始", "開始を取り消す", "시작 취소", "Start abbrechen", "Annuler le démarrage", "Cancelar inicio", "Cancelar início", "Отменить запуск"}},
    {"transport.starting", {"Starting…", "正在开始…", "正在開始…", "開始しています…", "시작하는 중…", "Startet…", "Démarrage…", "Iniciando…", "Iniciando…", "Запуск…"}},
    {"transport.rewind", {"Rewind", "倒回", "倒轉", "巻き戻し", "되감기", "Zurückspulen", "Rembobiner", "Rebobinar", "Retroceder", "Перемотать назад"}},
    {"transport.space", {"Space to play", "按空格键播放", "按空白鍵播放", "スペースで再生", "스페이스로 재생", "Leertaste zum Abspielen", "Espace pour lire", "Espacio para reproducir", "Espaço para reproduzir", "Пробел — воспроизведение"}},
    {"edit.keep", {"Keep editing", "继续编辑", "繼續編輯", "編集を続ける", "계속 편집", "Weiter bearbeiten", "Continuer la modification", "Seguir editando", "Continuar editando", "Продолжить правку"}},
    {"edit.save_continue", {"Save and continue", "保存并继续", "儲存並繼續", "保存して続ける", "저장하고 계속", "Speichern und fortfahren", "Enregistrer et continuer", "Guardar y continuar", "Salvar e continuar", "Сохранить и продолжить"}},
    {"edit.discard", {"Discard changes", "放弃更改", "捨棄變更", "変更を破棄", "변경 사항 버리기", "Änderungen verwerfen", "Abandonner les modifications", "Descartar cambios", "Descartar alterações", "Отменить изменения"}},
    {"edit.finishing", {"Finishing…", "正在完成…", "正在完成…", "仕上げています…", "마무리하는 중…", "Wird abgeschlossen…", "Finalisation…", "Terminando…", "Finalizando…", "Завершение…"}},
    {"edit.wait_save", {"Waiting for save…", "正在等待保存…", "正在等待儲存…", "保存を待っています…", "저장을 기다리는 중…", "Warten auf Speichern…", "En attente de l’enregistrement…", "Esperando al guardado…", "Aguardando o salvamento…", "Ожидание сохранения…"}},
    {"file.all", {"All files", "所有文件", "所有檔案", "すべてのファイル", "모든 파일", "Alle Dateien", "Tous les fichiers", "Todos los archivos", "Todos os arquivos", "Все файлы"}},
    {"roll.tools", {"Tools", "工具", "工具", "ツール", "도구", "Werkzeuge", "Outils", "Herramientas", "Ferramentas", "Инструменты"}},
    {"roll.snap_hint", {"Snap notes to the grid", "将音符吸附到网格", "將音符貼齊格線", "ノートをグリッドに合わせる", "음표를 격자에 맞춤", "Noten am Raster einrasten", "Aligner les notes sur la grille", "Ajustar las notas a la cuadrícula", "Encaixar as notas na grade", "Привязывать ноты к сетке"}},
    {"roll.zoom_out", {"Zoom out", "缩小", "縮小", "縮小", "축소", "Verkleinern", "Zoom arrière", "Alejar", "Diminuir zoom", "Уменьшить масштаб"}},
    {"roll.zoom_in", {"Zoom in", "放大", "放大", "拡大", "확대", "Vergrößern", "Zoom avant", "Acercar", "Aumentar zoom", "Увеличить масштаб"}},
    {"roll.reset_zoom", {"Reset zoom", "重置缩放", "重設縮放", "ズームをリセット", "확대/축소 재설정", "Zoom zurücksetzen", "Réinitialiser le zoom", "Restablecer zoom", "Redefinir zoom", "Сбросить масштаб"}},
    {"roll.frame", {"Frame all", "显示全部", "顯示全部", "すべて表示", "모두 표시", "Alles zeigen", "Tout afficher", "Mostrar todo", "Mostrar tudo", "Показать всё"}},
    {"roll.shorter", {"Shorter", "更矮", "更矮", "低く", "낮게", "Niedriger", "Moins haut", "Más bajo", "Mais baixo", "Ниже"}},
    {"roll.taller", {"Taller", "更高", "更高", "高く", "높게", "Höher", "Plus haut", "Más alto", "Mais alto", "Выше"}},
    {"roll.view_hint", {"Drag to pan, scroll to zoom", "拖动以平移，滚动以缩放", "拖曳以平移，捲動以縮放", "ドラッグで移動、スクロールでズーム", "드래그하여 이동, 스크롤하여 확대/축소", "Ziehen zum Verschieben, Scrollen zum Zoomen", "Glissez pour déplacer, défilez pour zoomer", "Arrastra para desplazar, desplázate para ampliar", "Arraste para mover, role para ampliar", "Перетаскивайте для сдвига, прокручивайте для масштаба"}},
    {"roll.draw_hint", {"Click to add a note", "点击以添加音符", "按一下以新增音符", "クリックしてノートを追加", "클릭하여 음표 추가", "Klicken, um eine Note hinzuzufügen", "Cliquez pour ajouter une note", "Haz clic para añadir una nota", "Clique para adicionar uma nota", "Щёлкните, чтобы добавить ноту"}},
    {"roll.select_hint", {"Drag to select notes", "拖动以选择音符", "拖曳以選取音符", "ドラッグしてノートを選択", "드래그하여 음표 선택", "Ziehen, um Noten auszuwählen", "Glissez pour sélectionner des notes", "Arrastra para seleccionar notas", "Arraste para selecionar notas", "Перетащите, чтобы выбрать ноты"}},
    {"roll.edit_hint", {"Drag notes to move them", "拖动音符以移动", "拖曳音符以移動", "ノートをドラッグして移動", "음표를 드래그하여 이동", "Noten ziehen, um sie zu verschieben", "Glissez les notes pour les déplacer", "Arrastra las notas para moverlas", "Arraste as notas para movê-las", "Перетаскивайте ноты, чтобы переместить их"}},
    {"roll.pan", {"Pan", "平移", "平移", "移動", "이동", "Verschieben", "Déplacer", "Desplazar", "Mover", "Сдвиг"}},
    {"roll.show_beats", {"Show beats", "显示节拍", "顯示節拍", "拍を表示", "박자 표시", "Schläge anzeigen", "Afficher les temps", "Mostrar tiempos", "Mostrar batidas", "Показать доли"}},
    {"roll.show_time", {"Show time", "显示时间", "顯示時間", "時間を表示", "시간 표시", "Zeit anzeigen", "Afficher la durée", "Mostrar tiempo", "Mostrar tempo", "Показать время"}},
    {"roll.cue", {"Cue", "提示点", "提示點", "キュー", "큐", "Cue", "Repère", "Marca", "Marca", "Метка"}},
    {"roll.show_velocity", {"Show velocity", "显示力度", "顯示力度", "ベロシティを表示", "벨로시티 표시", "Anschlagstärke anzeigen", "Afficher la vélocité", "Mostrar velocidad", "Mostrar velocidade", "Показать скорость нажатия"}},
    {"roll.hide_velocity", {"Hide velocity", "隐藏力度", "隱藏力度", "ベロシティを隠す", "벨로시티 숨기기", "Anschlagstärke ausblenden", "Masquer la vélocité", "Ocultar velocidad", "Ocultar velocidade", "Скрыть скорость нажатия"}},
    {"roll.off", {"Off", "关", "關", "オフ", "끔", "Aus", "Désactivé", "Desactivado", "Desligado", "Выкл."}},
    {"roll.qtrip", {"Quarter triplets", "四分音符三连音", "四分音符三連音", "4分3連符", "4분음표 셋잇단음표", "Viertel-Triolen", "Triolets de noires", "Tresillos de negra", "Tercinas de semínima", "Триоли четвертями"}},
    {"roll.etrip", {"Eighth triplets", "八分音符三连音", "八分音符三連音", "8分3連符", "8분음표 셋잇단음표", "Achtel-Triolen", "Triolets de croches", "Tresillos de corchea", "Tercinas de colcheia", "Триоли восьмыми"}},
    {"roll.strip", {"Strip", "条带", "條帶", "ストリップ", "스트립", "Leiste", "Bande", "Franja", "Faixa", "Полоса"}},
};
// clang-format on

constexpr std::size_t kKeyCount = std::size(kRows);

// Takes column L out of every row, so the rows stay easy to edit while each language gets a table
// of its own. make_table<5>() starts with "window.close" and "Schließen". All of it happens at
// compile time, where a column outside the array is an error and not a bad read. A wrong but valid
// number does compile and puts another language's texts under the name.
template <std::size_t L>
constexpr std::array<TextEntry, kKeyCount> make_table() {
    // Value-initialised so that the array is complete from the start; the loop then replaces each
    // entry. This needs a TextEntry that can be built without arguments.
    std::array<TextEntry, kKeyCount> t{};
    // Key and text come from the same row i, and every table is built by this loop, so position i
    // means the same key in all ten. A position found in one table therefore holds for the others,
    // and reordering the rows moves all languages together.
    for (std::size_t i = 0; i < kKeyCount; ++i) t[i] = TextEntry{kRows[i].key, kRows[i].text[L]};
    return t;
}

// Column 0. English is kept out of kOthers and handed out by english_table(). It is also the
// language that resolve_language and ui_language fall back to. Its texts show the placeholders the
// other columns must match: "Page {} of {}" has two, so each translation of "page.summary" has two
// as well.
constexpr auto kEnglish = make_table<0>();
// Column 1. The placeholders carry no number, so only their order tells them apart: "第 {} 页，共 {}
// 页" names the page first and the total second, as English does. A translation that needs the
// total first cannot say so with a bare {}, and swapping the words would swap the meaning.
constexpr auto kChineseSimplified = make_table<1>();
// Column 2. This is a translation of its own and cannot be produced by converting characters from
// column 1. The words differ, as in "搜尋" against "搜索", and "table.row" even uses "列" where
// Simplified has "行". Edit the two columns separately. The locale parser leads here from "zh-Hant"
// and from the regions tw, hk and mo.
constexpr auto kChineseTraditional = make_table<2>();
// Column 3. Nouns do not change with the count, so the plural rows repeat one text:
// "command.count.one", ".few", ".many" and ".other" all hold "{} 件のコマンド". The repeats are needed,
// because every key has to have a text in every column, whichever form is asked for.
constexpr auto kJapanese = make_table<3>();
// Column 4. The number can stand inside the phrase: "결과 {}개" has a word before it and the counter
// directly after it without a space. Code that fills in a count must replace the placeholder where
// it stands and not put the number in front of the text.
constexpr auto kKorean = make_table<4>();
// Column 5. These texts can be much longer than the English ones: "settings.save_failed" has 46
// characters here against 23 in English. A control sized to fit the English text may have to
// shorten or wrap this one, so this column is a useful check when a layout changes.
constexpr auto kGerman = make_table<5>();
// Column 6. Different actions can share a word: "action.cancel" and "action.undo" are both
// "Annuler". A displayed text therefore cannot identify an action; compare keys instead. Key caps
// are translated too, so "keyboard.escape" reads "Échap" here while the other nine columns keep
// "Esc".
constexpr auto kFrench = make_table<6>();
// Column 7. The hints address the user informally, as in "Haz doble clic" and "Arrastra", so new
// ones should keep that form. "Ajustar" is the text of "roll.snap" here, while "roll.fit" is
// "Encajar"; the neighbouring Portuguese column uses "Ajustar" for fit, so texts copied between
// the two can change meaning.
constexpr auto kSpanish = make_table<7>();
// Column 8. One table serves every Portuguese tag, since the locale parser looks only at the first
// subtag and treats "pt-BR" and "pt-PT" alike. The wording follows Brazilian usage, for example
// "Salvar" and "Arquivo", and new texts should match it.
constexpr auto kPortuguese = make_table<8>();
// Column 9, the last, so a row that is one text short shows up here as an empty string. Russian is
// the reason for the four forms of "command.count": 1 команда, 3 команды, 5 команд, and команды
// again for fractions. The other columns fill those rows with the one or two forms they have.
constexpr auto kRussian = make_table<9>();

// Ties each table to its Language by name, so the order of these entries need not follow the enum;
// the column number given to make_table must. The size is one less than kLanguageCount because
// English is separate. An entry too many fails to compile, but one too few leaves an empty entry
// at the end, so add the pair together with the new language.
constexpr std::array<LanguageTable, kLanguageCount - 1> kOthers = {{
    {kChineseSimplified, Language::ChineseSimplified},
    {kChineseTraditional, Language::ChineseTraditional},
    {kJapanese, Language::Japanese},
    {kKorean, Language::Korean},
    {kGerman, Language::German},
    {kFrench, Language::French},
    {kSpanish, Language::Spanish},
    {kPortuguese, Language::Portuguese},
    {kRussian, Language::Russian},
}};

}  // namespace

namespace texts {
// Gives access to the finished table; nothing is built or translated at run time, and kEnglish
// lasts as long as the program.
TextTable english_table() { return kEnglish; }
// The span covers kOthers, which has static storage, so it stays valid after the call. English is
// not in it: code that walks through all languages must take english_table() as well, or it sees
// nine of the ten. Each entry carries its Language, so callers should match on that and not on the
// position: index 0 here is Simplified Chinese, whereas column 0 of the rows is English.
std::span<const LanguageTable> other_tables() { return kOthers; }
}  // namespace texts

}  // namespace ecomp
