# The sound player, the tray icon and the new-mail alert.
add_library(briefwart_test_no_decoder SHARED sound/NoDecoderLibrary.cpp)
set_target_properties(briefwart_test_no_decoder PROPERTIES PREFIX "" OUTPUT_NAME no-decoder)

briefwart_ui_test(sound_player_tests sound/SoundPlayerTest.cpp sound/RecordingOutput.h
    sound/PlayerErrorOf.h)
add_dependencies(sound_player_tests briefwart_test_no_decoder)
target_compile_definitions(sound_player_tests PRIVATE
    BRIEFWART_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    BRIEFWART_SOUNDS_DIR="${PROJECT_SOURCE_DIR}/audio"
    BRIEFWART_NO_DECODER_LIB="$<TARGET_FILE:briefwart_test_no_decoder>")

briefwart_ui_test(sound_output_thread_tests sound/OutputThreadTest.cpp sound/DecodedSound.h
    sound/PlayerErrorOf.h)
target_compile_definitions(sound_output_thread_tests PRIVATE
    BRIEFWART_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    BRIEFWART_SOUNDS_DIR="${PROJECT_SOURCE_DIR}/audio")

briefwart_ui_test(sound_tray_tests sound/TrayTest.cpp)

briefwart_ui_test(sound_alert_tests sound/AlertTest.cpp sound/RecordingOutput.h)
target_compile_definitions(sound_alert_tests PRIVATE
    BRIEFWART_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    BRIEFWART_SOUNDS_DIR="${PROJECT_SOURCE_DIR}/audio")

briefwart_ui_test(sound_missing_decoder_tests sound/MissingDecoderTest.cpp
    sound/RecordingOutput.h)
add_dependencies(sound_missing_decoder_tests briefwart_test_no_decoder)
target_compile_definitions(sound_missing_decoder_tests PRIVATE
    BRIEFWART_SOUNDS_DIR="${PROJECT_SOURCE_DIR}/audio"
    BRIEFWART_NO_DECODER_LIB="$<TARGET_FILE:briefwart_test_no_decoder>")
